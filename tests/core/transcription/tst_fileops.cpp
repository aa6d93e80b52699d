/*
 * Data-driven QtTest cases for the transcription file helpers: extension checks with MIME lookup,
 * bracketed code extraction, attribute-based file size, regular-file existence, and trimming of
 * blanks and control characters. Each _data slot fills a table. The slot of the same name without
 * the suffix runs once per row, fetches the columns with QFETCH and compares one helper's result.
 * The other slots build their own files in a QTemporaryDir, which is removed when the slot
 * returns.
 */
#include "support/testfiles.h"
#include "transcription/fileops.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FileOpsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the rule that only the text after the last dot of the file name counts, in any
    // letter case. "/a.mp4/name" has no extension of its own, "/a/x.wav.mp4" is a video, and
    // "/a/.wav", with nothing before the dot, still counts as WAV. An empty mime means no type is
    // expected, as for ts and flac.
    void extensions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("wav");
        QTest::addColumn<QString>("mime");
        QTest::newRow("mp4") << "/a/talk.mp4" << true << false << "video/mp4";
        QTest::newRow("upper case") << "/a/TALK.WAV" << false << true << "audio/wav";
        QTest::newRow("ts") << "/a/clip.ts" << true << false << "";
        QTest::newRow("mpeg") << "/a/clip.MPEG" << true << false << "video/mpeg";
        QTest::newRow("webm is a video") << "/a/x.webm" << true << false << "video/webm";
        QTest::newRow("mp3") << "/a/x.mp3" << false << false << "audio/mpeg";
        QTest::newRow("mpga") << "/a/x.mpga" << false << false << "audio/mpeg";
        QTest::newRow("m4a") << "/a/x.m4a" << false << false << "audio/mp4";
        QTest::newRow("flac has no type of ours") << "/a/x.flac" << false << false << "";
        QTest::newRow("no dot") << "/a/mp4" << false << false << "";
        QTest::newRow("dot in the folder only") << "/a.mp4/name" << false << false << "";
        QTest::newRow("last dot counts") << "/a/x.wav.mp4" << true << false << "video/mp4";
        QTest::newRow("bare extension") << "/a/.wav" << false << true << "audio/wav";
    }

    void extensions()
    {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QFETCH(bool, wav);
        QFETCH(QString, mime);
        QCOMPARE(IsVideoFile(path), video);
        QCOMPARE(IsWavFile(path), wav);
        QCOMPARE(MimeTypeForFile(path), mime);
    }

    // ExtractBracketCode is expected to return the text between the first '[' and the next ']'
    // after it. In "a ] b [c]" the ']' before any '[' is ignored, and "[a] [b]" gives "a". A
    // missing ']' or empty brackets give an empty string. Parentheses play no part, as the
    // unbalanced row shows.
    void bracketCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("simple") << "English [en]"
                                << "en";
        QTest::newRow("region") << "Spanish (Latin America) [es-419]"
                                << "es-419";
        QTest::newRow("unbalanced parenthesis") << "Uzbek (Latin [uz]"
                                                << "uz";
        QTest::newRow("no bracket") << "English"
                                    << "";
        QTest::newRow("no closing bracket") << "English [en"
                                            << "";
        QTest::newRow("closing before opening") << "a ] b [c]"
                                                << "c";
        QTest::newRow("empty code") << "x []"
                                    << "";
        QTest::newRow("first pair") << "[a] [b]"
                                    << "a";
    }

    void bracketCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(ExtractBracketCode(text), code);
    }

    void sizeAboveFourGibibytes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("big.wav"));
        // 5 000 000 000 is above 2^32 (4 294 967 296), so the size comes back whole only if it is
        // never held in 32 bits along the way.
        QVERIFY(MakeSparseFile(path, 5'000'000'000));
        QCOMPARE(FileSizeFromAttributes(path), qint64(5'000'000'000));
        // A missing file reads as -1 rather than 0, so callers can tell it from an empty file.
        QCOMPARE(FileSizeFromAttributes(folder.filePath(QStringLiteral("missing.wav"))), qint64(-1));
    }

    // IsExistingFile follows symbolic links. A link to a regular file counts as existing. A
    // folder, an empty path, a missing path and a link whose target is absent do not.
    void onlyRegularFilesExist()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("a.mp3"));
        // Opening for writing creates the file empty; the temporary QFile closes it at the end of
        // the statement.
        QFile(file).open(QIODevice::WriteOnly);
        const QString link = folder.filePath(QStringLiteral("link.mp3"));
        QVERIFY(QFile::link(file, link));
        QVERIFY(IsExistingFile(file));
        QVERIFY(IsExistingFile(link));
        QVERIFY(!IsExistingFile(folder.path()));
        QVERIFY(!IsExistingFile(QString()));
        QVERIFY(!IsExistingFile(folder.filePath(QStringLiteral("none.mp3"))));
        // The target "gone" is never created, so "dangling" resolves to nothing.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")),
                            folder.filePath(QStringLiteral("dangling"))));
        QVERIFY(!IsExistingFile(folder.filePath(QStringLiteral("dangling"))));
    }

    // Only the two ends are trimmed, removing blanks, line breaks and characters below 0x20. DEL
    // (0x7f) and the non-breaking space U+00A0 are kept. Text made only of blanks becomes empty.
    void trimming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks and breaks") << " \r\n\tHello world \r\n"
                                           << "Hello world";
        QTest::newRow("control characters")
            << QStringLiteral("\x01\x1f key\x7f ") << QStringLiteral("key\x7f");
        QTest::newRow("only blanks") << " \n "
                                     << "";
        QTest::newRow("non-breaking space kept")
            << QStringLiteral("\u00a0a\u00a0") << QStringLiteral("\u00a0a\u00a0");
    }

    void trimming()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimControlAndBlanks(text), trimmed);
    }
};

// The macro supplies main with a QCoreApplication, and the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(FileOpsTest)
#include "tst_fileops.moc"
