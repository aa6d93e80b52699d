#include "support/mediamaker.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

// The menu entry offers Voxtrel for every kind of file its Load dialog offers: for a real file of
// each kind, the type the desktop's MIME database gives it (by name and content, as a file
// manager asks) is one the entry declares.

namespace {

QMap<QString, QString> readDesktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && !line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

} // namespace

class DesktopEntryTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMap<QString, QString> m_entry;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_entry = readDesktopEntry(QStringLiteral(VOXTREL_DESKTOP_ENTRY));
        QVERIFY2(!m_entry.isEmpty(), VOXTREL_DESKTOP_ENTRY);
    }

    void filesFromTheFileManagerReachTheCommandLine()
    {
        // %F: any number of local paths, which the application takes like a drop.
        QCOMPARE(m_entry.value(QStringLiteral("Exec")), QStringLiteral("voxtrel %F"));
        QCOMPARE(m_entry.value(QStringLiteral("Icon")), QStringLiteral("com.kestrova.Voxtrel"));
    }

    void everyOfferedKindIsDeclared_data()
    {
        QTest::addColumn<QString>("madeAs");   // ffmpeg picks container and codecs from this name
        QTest::addColumn<QString>("fileName"); // the name the file manager sees
        QTest::addColumn<bool>("withVideo");

        const struct
        {
            const char *madeAs, *fileName;
            bool video;
        } kinds[] = {
            {"a.mp3", "a.mp3", false},
            {"a.flac", "a.flac", false},
            {"a.wav", "a.wav", false},
            {"a.ogg", "a.ogg", false},
            {"a.opus", "opus.ogg", false},
            {"a.webm", "a.webm", false},
            {"v.webm", "v.webm", true},
            {"v.mp4", "v.mp4", true},
            {"v.mkv", "v.mkv", true},
            {"v.avi", "v.avi", true},
            {"v.mov", "v.mov", true},
            {"v.wmv", "v.wmv", true},
            {"v.flv", "v.flv", true},
            {"v.ts", "v.ts", true},
            // MPEG-1 video takes no 10 fps picture: an MPEG program stream with its sound alone
            {"s.mpg", "s.mpg", false},
            {"s.mpeg", "s.mpeg", false},
        };
        for (const auto &kind : kinds)
            QTest::newRow(kind.fileName)
                << QString::fromLatin1(kind.madeAs) << QString::fromLatin1(kind.fileName) << kind.video;
    }

    void everyOfferedKindIsDeclared()
    {
        QFETCH(QString, madeAs);
        QFETCH(QString, fileName);
        QFETCH(bool, withVideo);

        const QString made = MakeMedia(m_dir.path(), madeAs, 0.3, withVideo);
        QVERIFY(!made.isEmpty());
        const QString path = m_dir.filePath(fileName);
        QVERIFY(made == path || QDir().rename(made, path));

        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        const QStringList declared = m_entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
        QVERIFY2(declared.contains(type), qPrintable(type + QStringLiteral(" is not declared")));
    }
};

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktopentry.moc"
