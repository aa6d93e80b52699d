/*
 * Tests SaveUtf8TextWithBom: the bytes it writes must be Bom followed by the text's UTF-8 form,
 * and it must replace a longer existing file completely. When the save cannot finish, it must
 * throw TextFileError with a message of the form "Cannot save <path>: <reason>", keep the old file
 * byte for byte, and leave no other file beside it. Failure comes either from a ReadOnlyFolder or
 * from a TinyDisk mounted over the test's temporary folder, and the test skips when either cannot
 * be set up. readBytes and writeBytes do the raw file access around the call under test.
 */
#include "app/textfile.h"
#include "support/readonlyfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

// An unopenable file yields an empty array, so a missing file compares equal to an empty one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the open succeeds and a single write takes every byte; WriteOnly truncates any
// existing file first.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A tmpfs of a few KiB over a folder for the life of the object: a disk that fills up.
class TinyDisk
{
public:
    explicit TinyDisk(const QString &folder) : m_folder(folder)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=16k"), QStringLiteral("tmpfs"), folder});
        // Counts as mounted only if the process finished in time, exited normally and returned 0;
        // any failure, such as lacking the privilege to mount, leaves it false so the caller can
        // skip.
        m_mounted =
            mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    // Unmounts only what this object mounted, so a failed mount never unmounts someone else's
    // filesystem.
    ~TinyDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    // Copies are deleted so that exactly one object runs umount for the folder.
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesBomAndUtf8Text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // Even empty text produces the Bom on its own, so saving nothing still writes three bytes.
        QTest::newRow("empty") << QString() << Bom;
        QTest::newRow("accented") << QStringLiteral("Grüße aus Zürich, déjà vu, niño")
                                  << Bom + QByteArray(
                                               "Gr\xC3\xBC\xC3\x9F"
                                               "e aus Z\xC3\xBCrich, d\xC3\xA9j\xC3\xA0 vu, ni\xC3\xB1o");
        QTest::newRow("non-Latin")
            << QStringLiteral("日本語 Ελληνικά русский עברית 🎙")
            << Bom + QStringLiteral("日本語 Ελληνικά русский עברית 🎙").toUtf8();
        // No line-end translation takes place: "\r\n" and "\n" both reach the file unchanged.
        QTest::newRow("line ends kept as given")
            << QStringLiteral("one\r\ntwo\nthree") << Bom + QByteArray("one\r\ntwo\nthree");
    }

    void savesBomAndUtf8Text()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        SaveUtf8TextWithBom(path, text);
        QCOMPARE(readBytes(path), expected);
        // mid(3) drops the three Bom bytes; decoding the rest must give back the exact input text.
        QCOMPARE(QString::fromUtf8(readBytes(path).mid(3)), text);
    }

    void replacesALongerFileCompletely()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        // 5000 bytes is far longer than the new content, so any leftover tail of 'x' would show up
        // in the comparison; the folder listing then proves no extra file was left behind.
        QVERIFY(writeBytes(path, QByteArray(5000, 'x')));
        SaveUtf8TextWithBom(path, QStringLiteral("short"));
        QCOMPARE(readBytes(path), Bom + "short");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("size");
        QTest::newRow("read-only folder") << QStringLiteral("read-only") << 100;
        // Less than the file's write buffer: the disk fills up only when the buffer is flushed.
        QTest::newRow("full disk, buffered text") << QStringLiteral("full") << 14 * 1024;
        // Each character is an ASCII 'a', so the file would need 65536 bytes plus 3 for the Bom,
        // four times the 16k tmpfs.
        QTest::newRow("full disk, long text") << QStringLiteral("full") << 64 * 1024;
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, place);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("transcript.txt"));
        // The tiny disk is mounted before the old file is written so that the file lives on it;
        // mounting afterwards would hide the file under the mount.
        std::unique_ptr<TinyDisk> disk;
        if (place == QLatin1String("full")) {
            disk = std::make_unique<TinyDisk>(dir.path());
            if (!disk->mounted())
                QSKIP("a small tmpfs cannot be mounted here");
        }
        const QByteArray old = Bom + QByteArray("the old transcript\r\n");
        QVERIFY(writeBytes(path, old));
        // Made read-only only after the old file exists, otherwise writeBytes itself would fail.
        // Locals are destroyed in reverse order, so readOnly goes before disk.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (place == QLatin1String("read-only")) {
            readOnly = std::make_unique<ReadOnlyFolder>(dir.path());
            if (!readOnly->isReadOnly())
                QSKIP(qPrintable(readOnly->reason()));
        }

        const QString text(size, QLatin1Char('a'));
        try {
            SaveUtf8TextWithBom(path, text);
            // Reached only if the save returned normally despite the read-only folder or the full
            // disk.
            QFAIL("the save did not report its failure");
        } catch (const TextFileError &error) {
            const QString message = QString::fromUtf8(error.what());
            const QString prefix = QStringLiteral("Cannot save %1: ").arg(path);
            QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
            QVERIFY2(!message.endsWith(QLatin1String("Unknown error")), qPrintable(message));
        }
        QCOMPARE(readBytes(path), old);
        // No half-written file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("transcript.txt")});
    }

    void saveIntoAMissingFolderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone/out.txt"));
        QVERIFY_THROWS_EXCEPTION(TextFileError, SaveUtf8TextWithBom(path, QStringLiteral("text")));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
