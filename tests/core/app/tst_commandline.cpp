/*
 * Tests ParseCommandLine, which turns an argument list and a current folder into a CommandLine
 * holding an action, the named files as absolute paths in their given order, and the first refused
 * argument, and AnswerCommandLine, which acts on that result. The answer helper runs
 * AnswerCommandLine against two string-backed QTextStreams and returns the exit code together with
 * the captured output and error text. The cases pin the exit codes: 0 for help and version, 1 when
 * no version can be read, 2 for a refused option.
 */
#include "app/commandline.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using Action = CommandLine::Action;
// Needed so that Action can be used as a QTest data column and passed through QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

struct Answer
{
    // Stays -1 only if AnswerCommandLine's result is never stored.
    int exitCode = -1;
    QString out;
    QString err;
};

Answer answer(const CommandLine &commandLine, const QString &executable)
{
    Answer result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.exitCode = AnswerCommandLine(commandLine, executable, out, err);
    // QTextStream buffers its writes; without these flushes the returned strings could miss text
    // that is still in the streams.
    out.flush();
    err.flush();
    return result;
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("refusal");

        const QStringList none;
        QTest::newRow("nothing") << none << Action::OpenWindow << none << QString();
        // A relative name is joined onto the folder passed to ParseCommandLine, while an absolute
        // one is kept as given, and their order is preserved.
        QTest::newRow("files in order, a relative one from the current folder")
            << QStringList{"/media/one.mp3", "talks/two.wav"} << Action::OpenWindow
            << QStringList{"/media/one.mp3", "/home/ann/talks/two.wav"} << QString();
        QTest::newRow("a long name with blanks and non-ASCII kept whole")
            << QStringList{"/m/" + QString(300, QLatin1Char('x')) + " Überlänge ä.mkv"} << Action::OpenWindow
            << QStringList{"/m/" + QString(300, QLatin1Char('x')) + " Überlänge ä.mkv"} << QString();
        // Empty arguments are dropped instead of turning into the current folder.
        QTest::newRow("an empty argument names nothing")
            << QStringList{"", "/a.mp3"} << Action::OpenWindow << QStringList{"/a.mp3"} << QString();
        QTest::newRow("a lone dash is a file name")
            << QStringList{"-"} << Action::OpenWindow << QStringList{"/home/ann/-"} << QString();
        // The "--" itself is dropped, and every later argument becomes a file, even one that looks
        // like an option.
        QTest::newRow("after -- everything is a file")
            << QStringList{"--", "--version", "-x.mp3"} << Action::OpenWindow
            << QStringList{"/home/ann/--version", "/home/ann/-x.mp3"} << QString();
        QTest::newRow("--help") << QStringList{"--help"} << Action::ShowHelp << none << QString();
        // The files are still collected when the action is ShowVersion.
        QTest::newRow("--version among files") << QStringList{"/a.mp3", "--version"} << Action::ShowVersion
                                               << QStringList{"/a.mp3"} << QString();
        QTest::newRow("the first of --version and --help decides")
            << QStringList{"--version", "--help"} << Action::ShowVersion << none << QString();
        // refusal holds the offending argument verbatim, and files before it are still collected.
        QTest::newRow("an unknown long option")
            << QStringList{"/a.mp3", "--verbose"} << Action::Refuse << QStringList{"/a.mp3"} << "--verbose";
        QTest::newRow("no short forms") << QStringList{"-h"} << Action::Refuse << none << "-h";
        QTest::newRow("Qt's own options are not taken")
            << QStringList{"-platform", "offscreen"} << Action::Refuse << none << "-platform";
        // Refuse beats --help even when --help comes first.
        QTest::newRow("an unknown option wins over --help")
            << QStringList{"--help", "--bogus"} << Action::Refuse << none << "--bogus";
        // An attached "=value" turns a known option into an unknown one.
        QTest::newRow("no option takes a value")
            << QStringList{"--version=1"} << Action::Refuse << none << "--version=1";
    }

    void reading()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QStringList, files);
        QFETCH(QString, refusal);

        const CommandLine read = ParseCommandLine(arguments, QStringLiteral("/home/ann"));
        QCOMPARE(read.action, action);
        QCOMPARE(read.files, files);
        QCOMPARE(read.refusal, refusal);
    }

    void helpNamesBothOptionsAndExitsCleanly()
    {
        // No files are given, so an empty current folder is enough.
        const Answer a = answer(ParseCommandLine({QStringLiteral("--help")}, QString()),
                                QCoreApplication::applicationFilePath());
        QCOMPARE(a.exitCode, 0);
        QVERIFY2(a.out.startsWith(QStringLiteral("Usage: voxtrel [FILE...]\n")), qPrintable(a.out));
        QVERIFY(a.out.contains(QStringLiteral("--help")));
        QVERIFY(a.out.contains(QStringLiteral("--version")));
        QCOMPARE(a.err, QString());
    }

    void versionComesFromTheExecutablesVersionBlock()
    {
        // Test executables carry the same block as the application.
        const Answer a = answer(ParseCommandLine({QStringLiteral("--version")}, QString()),
                                QCoreApplication::applicationFilePath());
        QCOMPARE(a.exitCode, 0);
        // The expected line is built at compile time from the build's version macro, so the test
        // follows any version change.
        QCOMPARE(a.out, QStringLiteral("Voxtrel " VOXTREL_PROJECT_VERSION "\n"));
        QCOMPARE(a.err, QString());
    }

    void versionWithoutABlockFailsOnTheErrorStream()
    {
        QTemporaryDir dir;
        const QString notAnExecutable = dir.filePath(QStringLiteral("voxtrel"));
        // A plain shell script carries no version block, so the "9.9" it would echo must not
        // become the version.
        QVERIFY(WriteFileBytes(notAnExecutable, "#!/bin/sh\necho 9.9\n"));

        const Answer a = answer(ParseCommandLine({QStringLiteral("--version")}, QString()), notAnExecutable);
        QCOMPARE(a.exitCode, 1);
        QCOMPARE(a.out, QString());
        // "voxtrel: " is 9 characters, so a size above 10 requires a reason after the prefix.
        QVERIFY2(a.err.startsWith(QStringLiteral("voxtrel: ")) && a.err.size() > 10, qPrintable(a.err));
    }

    void unknownOptionIsRefusedWithUsageExitCode()
    {
        const Answer a = answer(ParseCommandLine({QStringLiteral("--verbose")}, QString()),
                                QCoreApplication::applicationFilePath());
        QCOMPARE(a.exitCode, 2);
        QCOMPARE(a.out, QString());
        // The whole refusal is fixed: the offending option in quotes, then a pointer to --help,
        // each ending in a newline.
        QCOMPARE(a.err, QStringLiteral("voxtrel: unknown option '--verbose'\nTry 'voxtrel --help'.\n"));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
