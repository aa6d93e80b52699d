/*
 * Tests UniqueFileName and FileSizeBySearch on entries created in a fresh temporary folder for
 * each row. The rows show that UniqueFileName keeps a path that nothing occupies. A taken name
 * gets " (n)" before its last extension, using the smallest free n from 2 up. FileSizeBySearch is
 * shown to report a file's size, 0 for a folder and -1 when nothing is there.
 */
#include "media/filenames.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFileNames : public QObject
{
    Q_OBJECT

private:
    // Creates each entry under the folder: a name ending in '/' becomes a folder, any other a file.
    static void createEntries(const QString &folder, const QStringList &entries)
    {
        // The parent folder is created first, so nested entries such as "v1.0/notes" work without
        // listing their folders.
        for (const QString &entry : entries) {
            const QString path = folder + u'/' + entry;
            if (entry.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(path));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
                QVERIFY(WriteFileBytes(path, {}));
            }
        }
    }

private Q_SLOTS:
    void uniqueFileName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free name unchanged") << QStringList{} << "a.txt"
                                             << "a.txt";
        QTest::newRow("taken") << QStringList{u"a.txt"_s} << "a.txt"
                               << "a (2).txt";
        QTest::newRow("two taken") << QStringList{u"a.txt"_s, u"a (2).txt"_s} << "a.txt"
                                   << "a (3).txt";
        // "a (3).txt" exists but "a (2).txt" is free, so 2 is chosen and the search does not
        // continue past the highest number found.
        QTest::newRow("first gap wins") << QStringList{u"a.txt"_s, u"a (3).txt"_s} << "a.txt"
                                        << "a (2).txt";
        // A folder occupies a name just as a file does.
        QTest::newRow("folder takes the name") << QStringList{u"temp.wav/"_s} << "temp.wav"
                                               << "temp (2).wav";
        QTest::newRow("no extension") << QStringList{u"temp"_s} << "temp"
                                      << "temp (2)";
        // Only the part after the last dot counts as the extension, so "x.tar.gz" becomes "x.tar
        // (2).gz".
        QTest::newRow("only the last dot") << QStringList{u"x.tar.gz"_s} << "x.tar.gz"
                                           << "x.tar (2).gz";
        // A dot in a folder name is not an extension, so the number goes at the end of "notes".
        QTest::newRow("dot in the folder") << QStringList{u"v1.0/notes"_s} << "v1.0/notes"
                                           << "v1.0/notes (2)";
        // An existing " (2)" in the given name is not parsed as a counter: another suffix is
        // appended after it.
        QTest::newRow("numbered name is numbered again") << QStringList{u"a (2).txt"_s} << "a (2).txt"
                                                         << "a (2) (2).txt";

        // With rec.wav and rec (2) to rec (10) taken, the search has to go past two digits and
        // lands on 11.
        QStringList many{u"rec.wav"_s};
        for (int n = 2; n <= 10; ++n)
            many << u"rec (%1).wav"_s.arg(n);
        QTest::newRow("counts past nine") << many << "rec.wav"
                                          << "rec (11).wav";
    }

    void uniqueFileName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, given);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        createEntries(dir.path(), existing);
        QCOMPARE(UniqueFileName(dir.filePath(given)), dir.filePath(expected));
    }

    void uniqueFileNameFollowsLinks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        createEntries(dir.path(), {u"target.wav"_s});
        // A link to an existing file takes its name. A link whose target is missing counts as
        // free, so existence is judged by following the link.
        QVERIFY(QFile::link(dir.filePath(u"target.wav"_s), dir.filePath(u"live.wav"_s)));
        QVERIFY(QFile::link(dir.filePath(u"gone.wav"_s), dir.filePath(u"dangling.wav"_s)));

        QCOMPARE(UniqueFileName(dir.filePath(u"live.wav"_s)), dir.filePath(u"live (2).wav"_s));
        QCOMPARE(UniqueFileName(dir.filePath(u"dangling.wav"_s)), dir.filePath(u"dangling.wav"_s));
    }

    void fileSizeBySearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size"); // -1: nothing is created, -2: a folder is created
        QTest::addColumn<qint64>("expected");

        QTest::newRow("missing") << "none.wav" << qint64(-1) << qint64(-1);
        QTest::newRow("empty file") << "empty.mp3" << qint64(0) << qint64(0);
        QTest::newRow("small file") << "temp.wav" << qint64(1234) << qint64(1234);
        QTest::newRow("hidden file") << ".secret" << qint64(7) << qint64(7);
        QTest::newRow("folder") << "temp.mp3" << qint64(-2) << qint64(0);
        // 5 << 30 is 5,368,709,120 bytes, more than a 32-bit size can hold. The file is made with
        // MakeSparseFile.
        QTest::newRow("beyond 4 GiB") << "huge.wav" << (qint64(5) << 30) << (qint64(5) << 30);
    }

    void fileSizeBySearch()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(qint64, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        // The sentinels in the size column pick what to create: -2 a folder with a subfolder
        // inside, -1 nothing at all.
        if (size == -2) {
            QVERIFY(QDir().mkpath(path + u"/inner"_s));
        } else if (size >= 0) {
            QVERIFY(MakeSparseFile(path, size));
        }
        QCOMPARE(FileSizeBySearch(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
