/*
 * Checks SaveUtf8TextWithBom: after a save, the file must hold exactly the mark bytes followed by
 * the text's UTF-8 bytes, even when the old file was longer. A save that fails must throw
 * TextFileError and leave the old file as it was. Each case writes into a fresh QTemporaryDir and
 * reads the result back with ReadFileBytes. It also lists the folder to catch extra files left
 * behind. Failures come from a read-only folder or a small mounted disk, and a case is skipped
 * when its helper cannot set either one up.
 */
#include "app/textfile.h"
#include "support/readonlyfolder.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The three bytes every saved file starts with; the round-trip check below drops them with mid(3)
// before decoding.
const QByteArray Bom("\xEF\xBB\xBF");

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesBomAndUtf8Text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // A null string still gets the mark, so even an empty save writes three bytes.
        QTest::newRow("empty") << QString() << Bom;
        QTest::newRow("accented") << QStringLiteral("Grüße aus Zürich, déjà vu, niño")
                                  << Bom + QByteArray(
                                               "Gr\xC3\xBC\xC3\x9F"
                                               "e aus Z\xC3\xBCrich, d\xC3\xA9j\xC3\xA0 vu, ni\xC3\xB1o");
        QTest::newRow("non-Latin")
            << QStringLiteral("日本語 Ελληνικά русский עברית 🎙")
            << Bom + QStringLiteral("日本語 Ελληνικά русский עברית 🎙").toUtf8();
        // CR LF and bare LF both pass through unchanged, so the save does no line-end conversion.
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
        QCOMPARE(ReadFileBytes(path), expected);
        // Decoding what follows the mark must give back the exact text that was saved.
        QCOMPARE(QString::fromUtf8(ReadFileBytes(path).mid(3)), text);
    }

    void replacesALongerFileCompletely()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(WriteFileBytes(path, QByteArray(5000, 'x')));
        SaveUtf8TextWithBom(path, QStringLiteral("short"));
        QCOMPARE(ReadFileBytes(path), Bom + "short");
        // Only out.txt may be listed, so nothing written along the way stays in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("size");
        QTest::newRow("read-only folder") << QStringLiteral("read-only") << 100;
        // Less than the file's write buffer: the disk fills up only when the buffer is flushed.
        QTest::newRow("full disk, buffered text") << QStringLiteral("full") << 14 * 1024;
        QTest::newRow("full disk, long text") << QStringLiteral("full") << 64 * 1024;
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, place);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("transcript.txt"));
        std::unique_ptr<TinyDisk> disk;
        // The disk is mounted over the folder before the old file is written, so the old file
        // lives on it too.
        if (place == QLatin1String("full")) {
            disk = std::make_unique<TinyDisk>(dir.path());
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        const QByteArray old = Bom + QByteArray("the old transcript\r\n");
        QVERIFY(WriteFileBytes(path, old));
        std::unique_ptr<ReadOnlyFolder> readOnly;
        // The folder is made read-only only after the old file is in it, since writing that file
        // afterwards would fail.
        if (place == QLatin1String("read-only")) {
            readOnly = std::make_unique<ReadOnlyFolder>(dir.path());
            if (!readOnly->isReadOnly())
                QSKIP(qPrintable(readOnly->reason()));
        }

        const QString text(size, QLatin1Char('a'));
        try {
            SaveUtf8TextWithBom(path, text);
            // Reached only when the save returns normally, which this case treats as a failure.
            QFAIL("the save did not report its failure");
        } catch (const TextFileError &error) {
            const QString message = QString::fromUtf8(error.what());
            const QString prefix = QStringLiteral("Cannot save %1: ").arg(path);
            // The message must name the path and add a reason after the colon, and that reason
            // must not be the generic text.
            QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
            QVERIFY2(!message.endsWith(QLatin1String("Unknown error")), qPrintable(message));
        }
        // Whatever the failure was, the old bytes must read back unchanged.
        QCOMPARE(ReadFileBytes(path), old);
        // No half-written file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("transcript.txt")});
    }

    void saveIntoAMissingFolderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone/out.txt"));
        // The folder named gone is never made, so the save must throw and no file may appear at
        // the path.
        QVERIFY_THROWS_EXCEPTION(TextFileError, SaveUtf8TextWithBom(path, QStringLiteral("text")));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
