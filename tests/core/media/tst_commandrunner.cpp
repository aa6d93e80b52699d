/*
 * Tests CaptureCommandOutput, which runs the converter found on the search path in a working
 * folder as part of a JobControl job and returns a RunResult telling how the run ended. Every run
 * writes one log block: "Commencing processing...", the tool's output, one closing line that names
 * the outcome, and the closing text built from 34 asterisks. The tests cover success, an exit
 * status, a tool or folder that cannot be used, stopping, and a crash. They also test
 * LastLineTracker, which picks the last meaningful output line from text that arrives in chunks.
 */
#include "jobs/jobcontrol.h"
#include "media/commandrunner.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

// Every log block ends with this: a newline, 34 asterisks and a blank line, written right after
// the closing line.
const QString closing = u"\n"_s + QString(34, u'*') + u"\n\n"_s;

// An endless tone, read at its own pace: runs until it is stopped.
const QStringList endlessRun{u"-re"_s, u"-f"_s,   u"lavfi"_s, u"-i"_s, u"sine=duration=3600"_s,
                             u"-f"_s,  u"null"_s, u"-"_s};

// One run as a job of its own, waited for here.
RunResult capture(const QStringList &arguments, const QString &folder, CommandLog &log)
{
    // Each capture gets its own control, with a Scope open for the whole wait, so a stop in one
    // test cannot reach another.
    JobControl control;
    JobControl::Scope job(control);
    return QCoro::waitFor(CaptureCommandOutput(arguments, folder, log, control));
}

} // namespace

class TestCommandRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A converter in ConverterFolder would be found before the search path, and then the PATH
        // overrides below would prove nothing.
        QVERIFY2(!QFileInfo::exists(QDir(ConverterFolder()).filePath(u"ffmpeg"_s)),
                 "these tests expect the converter from the search path");
        QVERIFY(!FindConverter().isEmpty());
    }

    void logBlock_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("closingLine");
        QTest::addColumn<QString>("output"); // a piece of the tool's own text

        QTest::newRow("success") << QStringList{u"-version"_s} << 0 << "Processing completed successfully."
                                 << "ffmpeg version";
        // The name comes back in the tool's complaint, decoded as UTF-8.
        QTest::newRow("failure with its status")
            << QStringList{u"-i"_s, u"/nonexistent/Grüße – 声.wav"_s, u"out.wav"_s} << 1
            << "Processing failed: the converter exited with status 1."
            << "/nonexistent/Grüße – 声.wav: No such file or directory";
    }

    void logBlock()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QString, closingLine);
        QFETCH(QString, output);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The text given to the log comes first in it, before "Commencing processing...".
        StringCommandLog log(u"MemoCMD"_s);
        const RunResult result = capture(arguments, dir.path(), log);

        QCOMPARE(result.end, RunEnd::Exited);
        QCOMPARE(result.exitStatus, exitStatus);
        QVERIFY(log.text().startsWith(u"MemoCMD\nCommencing processing...\n"_s));
        QVERIFY2(log.text().contains(output), qPrintable(log.text()));
        // The closing line starts on its own line after the tool's output and is followed directly
        // by the closing text.
        QVERIFY2(log.text().endsWith(u'\n' + closingLine + closing), qPrintable(log.text()));
        // Exactly one closing block.
        QCOMPARE(log.text().count(QString(34, u'*')), 1);
    }

    void runsInTheWorkingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        StringCommandLog log;
        // The output name is relative, so the file appearing in dir shows that the tool ran with
        // dir as its working folder.
        const RunResult result = capture(
            {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=0.2"_s, u"relative.wav"_s}, dir.path(), log);
        QVERIFY2(result.succeeded(), qPrintable(log.text()));
        QVERIFY(QFileInfo(dir.filePath(u"relative.wav"_s)).size() > 0);
    }

    void missingConverter()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        // PATH names only an empty folder, so no converter can be found and the run ends
        // NotStarted. The log then holds errorText between the opening and the closing line.
        ScopedEnvironment path("PATH", empty.path());
        QVERIFY(FindConverter().isEmpty());

        StringCommandLog log;
        const RunResult result = capture({u"-version"_s}, empty.path(), log);
        QCOMPARE(result.end, RunEnd::NotStarted);
        QVERIFY(!result.succeeded());
        QCOMPARE(log.text(), u"Commencing processing...\n"_s + result.errorText + u'\n' +
                                 u"Processing failed: the converter could not be started."_s + closing);
        QVERIFY(result.errorText.contains(u"ffmpeg"_s));
    }

    void workingFolderMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        StringCommandLog log;
        // A working folder that does not exist also keeps the tool from starting.
        const RunResult result = capture({u"-version"_s}, dir.filePath(u"gone"_s), log);
        QCOMPARE(result.end, RunEnd::NotStarted);
        QVERIFY(log.text().endsWith(u"Processing failed: the converter could not be started."_s + closing));
    }

    void stop_data()
    {
        QTest::addColumn<bool>("finishNow");
        QTest::newRow("stop") << false;
        QTest::newRow("finish now") << true;
    }

    // A run that would last an hour ends once the job is stopped, while the thread keeps serving
    // its timers. Finishing now has the job past its wait before the call returns.
    void stop()
    {
        QFETCH(bool, finishNow);

        JobControl control;
        JobControl::Scope job(control);
        StringCommandLog log;
        bool jobEnded = false;
        bool endedInsideFinishNow = false;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // Ticks every 10 ms until the tool has printed its output section. It then stops itself so
        // the stop or finishNow happens only once.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            // Stop once the tool has shown that it is working.
            if (!log.text().contains(u"Output #0"_s))
                return;
            ticker.stop();
            if (finishNow) {
                control.finishNow();
                // Reads jobEnded right after finishNow returns: it is true only if the awaiting
                // coroutine resumed inside that call.
                endedInsideFinishNow = jobEnded;
            } else {
                control.stop();
            }
        });
        ticker.start();
        // The lambda coroutine sets jobEnded right after the await resumes, which is what the
        // ticker reads to tell when the job ended.
        const RunResult result = QCoro::waitFor([&]() -> QCoro::Task<RunResult> {
            const QString folder = ConverterFolder();
            const RunResult run = co_await CaptureCommandOutput(endlessRun, folder, log, control);
            jobEnded = true;
            co_return run;
        }());

        QCOMPARE(result.end, RunEnd::Cancelled);
        // At least one tick shows the thread kept serving timers while the run was waited on.
        QVERIFY(ticks > 0);
        QVERIFY(log.text().endsWith(u"Processing failed: cancelled."_s + closing));
        QCOMPARE(endedInsideFinishNow, finishNow);
    }

    void stoppedBeforeStart()
    {
        JobControl control;
        JobControl::Scope job(control);
        // A job already stopped is never started: the log holds only the opening line and the
        // cancelled line.
        control.stop();
        StringCommandLog log;
        const RunResult result =
            QCoro::waitFor(CaptureCommandOutput(endlessRun, ConverterFolder(), log, control));
        QCOMPARE(result.end, RunEnd::Cancelled);
        QCOMPARE(log.text(), u"Commencing processing...\nProcessing failed: cancelled."_s + closing);
    }

    void lastLineThatSaysSomething_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QStringList{} << QString();
        QTest::newRow("plain lines") << QStringList{u"first\nsecond\n"_s} << u"second"_s;
        // These rows show lines that start with size= or frame= are passed over even when they
        // come last. Other lines ended by a lone carriage return still count, as the "carriage
        // returns alone" row gives "two".
        QTest::newRow("progress lines skipped")
            << QStringList{u"talk.mp4: Invalid data\n"_s, u"size=  12kB time=00:00:01\r"_s,
                           u"frame=  3 fps\r"_s}
            << u"talk.mp4: Invalid data"_s;
        // A line split over two add calls is joined, and the empty and blank lines after it are
        // ignored.
        QTest::newRow("split across pieces")
            << QStringList{u"Conversion fa"_s, u"iled!\n\n  \n"_s} << u"Conversion failed!"_s;
        QTest::newRow("carriage returns alone end lines") << QStringList{u"one\rtwo\r"_s} << u"two"_s;
        // Text after the last line end still counts as the last line.
        QTest::newRow("last line unfinished") << QStringList{u"one\nlast words"_s} << u"last words"_s;
        QTest::newRow("CR LF") << QStringList{u"Error opening output\r\n"_s} << u"Error opening output"_s;
    }

    void lastLineThatSaysSomething()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, expected);
        LastLineTracker tracker;
        for (const QString &piece : pieces)
            tracker.add(piece);
        QCOMPARE(tracker.lastLine(), expected);
    }

    void crashIsReported()
    {
        // The tool killed from outside (as a crash would end it) is not a success.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The fake converter prints one line and then kills itself with SIGSEGV. With PATH set to
        // its folder it is the converter that gets found, so the run ends Crashed, and
        // lastOutputLine holds the printed line.
        QVERIFY(
            WriteExecutableFile(dir.filePath(u"ffmpeg"_s), "#!/bin/sh\necho about to fail\nkill -SEGV $$\n"));
        ScopedEnvironment path("PATH", dir.path());

        StringCommandLog log;
        const RunResult result = capture({u"-version"_s}, dir.path(), log);
        QCOMPARE(result.end, RunEnd::Crashed);
        QCOMPARE(result.lastOutputLine, u"about to fail"_s);
        QVERIFY(log.text().contains(u"about to fail\n"_s));
        QVERIFY(log.text().endsWith(u"Processing failed: the converter crashed."_s + closing));
    }
};

QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
