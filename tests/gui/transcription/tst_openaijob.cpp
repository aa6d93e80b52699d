/*
 * Drives the window's OpenAI transcription job end to end against a local HTTPS fake, checking the
 * request parts it uploads, the boxes it shows, and how the toolbar, cursor, status text and
 * temporary files look once the job ends. Each test builds a fresh window on new data and config
 * folders in init, routes a canned reply with answerWith, then calls convert, which starts the job
 * and spins the event loop until isJobRunning is false. Message boxes are answered by the
 * recorder, so any test can read back what was shown. Timers connected before convert run inside
 * that waiting loop and act on or sample the window while the job is under way.
 */
#include "app/appform.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/httpsfake.h"
#include "support/mediamaker.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Route key for the fake; every reply in these tests is served on this POST path.
const QByteArray TranscriptionPath = QByteArrayLiteral("/v1/audio/transcriptions");

// Counts this process's threads on Linux, one directory per thread under /proc/self/task, so a
// test can compare the count before and after a window goes.
int threadCount()
{
    // The NoDotAndDotDot filter keeps the count to thread entries alone.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The processes whose parent is this one.
QStringList childProcesses()
{
    // Scans every numeric and non-numeric directory under /proc; those with no readable stat file
    // are skipped.
    QStringList children;
    // The parent field in stat is compared as text, so our pid is turned into the same decimal
    // bytes.
    const QByteArray self = QByteArray::number(::getpid());
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile stat(it.next() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...; the name may hold blanks, so read after its closing parenthesis
        const QByteArray line = stat.readAll();
        // Example: "812 (my tool) S 400 ..." gives "S 400 ..." after the parenthesis and the
        // blank, so fields[0] is the state and fields[1] is the parent pid 400.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The size check keeps a truncated stat line from indexing past its end.
        if (fields.size() > 1 && fields[1] == self)
            children << it.fileName();
    }
    // Holds directory names, that is the child pids as text, so an empty list means no child is
    // left.
    return children;
}

} // namespace

// Each slot runs in its own window; the media made in initTestCase and the HTTPS fake are shared
// by all tests.
class OpenAIJobTest : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run; failedConversionIsReported also writes into it and reuses what it
    // left there.
    QTemporaryDir m_media;
    QString m_speech; // a short WAV
    QString m_video;  // a short MP4 with picture and sound
    // Thirty seconds long, so a conversion throttled to real time is still running when
    // windowGoingAwayEndsTheJobAtOnce destroys the window.
    QString m_longVideo;
    HttpsFake m_fake;
    // Recreated in init so a temp file or a setting from one test cannot be seen by the next.
    std::unique_ptr<QTemporaryDir> m_dataFolder;
    std::unique_ptr<QTemporaryDir> m_configFolder;
    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    // The text is spliced raw into the JSON string, so callers write JSON escapes: "\\n" in C++
    // source sends the two characters backslash n, which the service's JSON then reads as a
    // newline.
    void answerWith(const QByteArray &text, int delayMs = 0)
    {
        m_fake.route("POST", TranscriptionPath, [text, delayMs](const FakeRequest &) {
            FakeReply reply = FakeReply::json(200, QByteArrayLiteral(R"({"text":")") + text + "\"}");
            // A delay keeps the job waiting on the reply, giving timers in a test time to act
            // while the request is open.
            reply.delayMs = delayMs;
            return reply;
        });
    }

    // Starts the job and waits until it has ended, its last box answered.
    void convert(const QString &file)
    {
        // The path goes into Edit7 before Translate1 is triggered, since the job reads the file
        // from there.
        m_form->Edit7->setText(file);
        m_form->Translate1->trigger();
        // Polls while processing events for up to two minutes, so the job, its replies and any
        // recorded boxes all run inside this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isJobRunning(), 120'000);
    }

    // Lists plain files only; tests filter it for "temp" to prove the converted upload file was
    // removed.
    QStringList dataFolderEntries() const
    {
        return QDir(m_dataFolder->path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without this, closing the window in closingDuringAJobEndsItCleanly could end the whole
        // test run.
        QApplication::setQuitOnLastWindowClosed(false);
        m_speech = MakeMedia(m_media.path(), QStringLiteral("speech.wav"), 1.0, false);
        m_video = MakeMedia(m_media.path(), QStringLiteral("talk.mp4"), 2.0, true);
        m_longVideo = MakeMedia(m_media.path(), QStringLiteral("lecture.mp4"), 30.0, true);
        // An empty path means the media maker failed, and every later test depends on these files.
        QVERIFY(!m_speech.isEmpty() && !m_video.isEmpty() && !m_longVideo.isEmpty());
    }

    void init()
    {
        // Counts and lastRequest are per test, so the fake's log is cleared while its listener
        // stays up.
        m_fake.clearRequests();
        m_dataFolder = std::make_unique<QTemporaryDir>();
        m_configFolder = std::make_unique<QTemporaryDir>();
        m_form = OpenTestWindow(m_dataFolder->path(), m_configFolder->path());
        // Points the window's HTTP client at the fake instead of the real service.
        m_form->setHttpClientOptions(m_fake.clientOptions());
        m_form->PageControl2->setCurrentIndex(TAppForm::PageOpenAI);
        // A non-blank value in Edit9 passes the credentials check; missingKeyOpensTheSettings
        // overwrites it with whitespace.
        m_form->Edit9->setText(QStringLiteral("sk-test"));
        // Created after the window, so boxes opened by this test alone are recorded.
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        m_boxes.reset();
        // The window goes before the temporary folders it was opened on are removed.
        m_form.reset();
        m_dataFolder.reset();
        m_configFolder.reset();
    }

    void transcriptAppearsAndTheWindowStaysIdle()
    {
        answerWith("Hello world.");
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("Hello world."));
        QCOMPARE(m_form->statusText(), QStringLiteral("Finished"));
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
        QVERIFY(m_form->Translate1->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!m_form->findChild<QProgressBar *>(QStringLiteral("UploadProgress"))->isVisible());
        // With a fresh configuration the parts go in this order, and the language and temperature
        // values are the defaults checked below.
        QCOMPARE(m_fake.lastRequest().partNames(),
                 (QList<QByteArray>{"model", "file", "language", "temperature"}));
        QCOMPARE(m_fake.lastRequest().parts[2].data, QByteArray("en"));
        QCOMPARE(m_fake.lastRequest().parts[3].data, QByteArray("0.1"));
    }

    void autoDetectSendsNoLanguage()
    {
        answerWith("Bonjour.");
        // With CheckBox1 checked the language part is left out even though ComboBox3 names a
        // language.
        m_form->CheckBox1->setChecked(true);
        m_form->ComboBox3->setCurrentText(QStringLiteral("French [fr]"));
        convert(m_speech);
        QCOMPARE(m_fake.lastRequest().partNames(), (QList<QByteArray>{"model", "file", "temperature"}));
        m_form->CheckBox1->setChecked(false);
        convert(m_speech);
        // Unchecked, the code in the brackets of the chosen ComboBox3 entry is sent as part 2.
        QCOMPARE(m_fake.lastRequest().parts[2].data, QByteArray("fr"));
    }

    void missingKeyOpensTheSettings()
    {
        // The window must be active for Edit9 to receive keyboard focus afterwards.
        QApplication::setActiveWindow(m_form.get());
        // Spaces and a tab only: trimmed, this counts as no credentials.
        m_form->Edit9->setText(QStringLiteral(" \t "));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Please enter your credentials for OpenAI API."));
        QCOMPARE(m_boxes->last().title, QStringLiteral("CREDENTIALS"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Information);
        QVERIFY(m_form->Settings1->isChecked());
        QVERIFY(m_form->findChild<QWidget *>(QStringLiteral("Panel20"))->isVisible());
        // Focus moves through queued events, so this is polled rather than checked once.
        QTRY_VERIFY(m_form->Edit9->hasFocus());
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void badTemperatureStopsBeforeUpload()
    {
        // Text that is not a number ends the job with a box before any upload.
        m_form->Edit8->setText(QStringLiteral("hot"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("API Temperature")));
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void temperatureAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<QByteArray>>("parts");
        QTest::addColumn<QByteArray>("sent");
        const QList<QByteArray> withTemperature{"model", "file", "language", "temperature"};
        // A decimal comma is accepted and sent with a point, so "0,3" becomes 0.3.
        QTest::newRow("decimal comma") << "0,3" << withTemperature << QByteArray("0.3");
        // An empty box leaves the temperature part out altogether instead of sending an empty
        // value.
        QTest::newRow("empty box") << "" << QList<QByteArray>{"model", "file", "language"} << QByteArray();
    }

    void temperatureAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QList<QByteArray>, parts);
        QFETCH(QByteArray, sent);
        answerWith("Warm enough.");
        m_form->Edit8->setText(typed);
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_fake.lastRequest().partNames(), parts);
        // Rows with no temperature part have nothing to compare for the last part's data.
        if (!sent.isEmpty())
            QCOMPARE(m_fake.lastRequest().parts.constLast().data, sent);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("Warm enough."));
    }

    void missingFileOrFolderIsNotFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/no/such/file.mp3");
        // An existing folder fails the same way as an empty or absent path.
        QTest::newRow("folder") << QDir::tempPath();
    }

    void missingFileOrFolderIsNotFound()
    {
        QFETCH(QString, path);
        convert(path);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("File not found!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("WARNING"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void videoIsReducedToMp3AndItsTemporaryFileRemoved()
    {
        answerWith("From the video.");
        bool convertingSeen = false;
        QTimer watcher;
        // The 0 ms timer fires on every pass of the loop convert waits in, and only samples while
        // the status names the video; the last such sample decides the result.
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (m_form->statusText() != QStringLiteral("Converting talk.mp4..."))
                return;
            const QCursor *cursor = QGuiApplication::overrideCursor();
            convertingSeen = cursor && cursor->shape() == Qt::BusyCursor &&
                             m_form->ToolButton6->isVisible() && !m_form->Translate1->isEnabled();
        });
        watcher.start(0);
        convert(m_video);
        watcher.stop();
        QVERIFY(convertingSeen);
        QCOMPARE(m_boxes->count(), 0);
        const FakeRequest sent = m_fake.lastRequest();
        // Part 1 is the file; after conversion it carries the temporary MP3's name and type, not
        // the video's.
        QCOMPARE(sent.parts[1].fileName, QByteArray("temp.mp3"));
        QCOMPARE(sent.parts[1].contentType, QByteArray("audio/mpeg"));
        QVERIFY(sent.parts[1].data.size() > 1000);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("From the video."));
        // The converted file was made in the data folder and must be gone once the job ends.
        QCOMPARE(dataFolderEntries().filter(QStringLiteral("temp")), QStringList());
    }

    void videoGoesUnchangedWithTheOptionOff()
    {
        answerWith("As it is.");
        // Triggering the action flips the conversion option, which is on by default since the
        // previous test converted without it.
        m_form->ConvertVideotoAudioBeforeUploading1->trigger();
        convert(m_video);
        const FakeRequest sent = m_fake.lastRequest();
        QCOMPARE(sent.parts[1].fileName, QByteArray("talk.mp4"));
        QCOMPARE(sent.parts[1].contentType, QByteArray("video/mp4"));
        QFile video(m_video);
        QVERIFY(video.open(QIODevice::ReadOnly));
        // The upload must be byte-identical to the file on disk.
        QCOMPARE(sent.parts[1].data, video.readAll());
    }

    void sizeLimitAsksFirst_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("sent");
        // At exactly the limit the question is asked, so the check is size at or above the limit;
        // the next row shows one byte less asks nothing.
        QTest::newRow("at the limit, no") << qint64(26'214'400) << int(ResultNo) << true << false;
        QTest::newRow("at the limit, yes") << qint64(26'214'400) << int(ResultYes) << true << true;
        QTest::newRow("one byte under") << qint64(26'214'399) << int(ResultNo) << false << true;
    }

    void sizeLimitAsksFirst()
    {
        QFETCH(qint64, size);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, sent);
        answerWith("Big.");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("big.wav"));
        // A sparse file reaches the size without writing millions of bytes to disk.
        QVERIFY(MakeSparseFile(path, size));
        // The recorder gives this answer to the next box that asks, here the size question.
        m_boxes->setNextAnswer(answer);
        convert(path);
        const bool confirmed =
            m_boxes->count() > 0 && m_boxes->shown().constFirst().title == QStringLiteral("Confirmation");
        QCOMPARE(confirmed, asked);
        if (asked) {
            const MessageDialogRequest &box = m_boxes->shown().constFirst();
            QCOMPARE(
                box.text,
                QStringLiteral("The file size exceeds 26,214,400 bytes!\r\rWould you still like to try it?"));
            QCOMPARE(box.kind, DialogKind::Confirmation);
            QCOMPARE(box.buttons, (DialogButtons{DialogButton::Yes, DialogButton::No}));
            QCOMPARE(box.captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        }
        QCOMPARE(m_fake.requestCount(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(m_fake.lastRequest().parts[1].data.size(), size);
    }

    void serviceRefusalShowsTheBodyThenInvalidResponse()
    {
        const QByteArray body =
            R"({"error":{"message":"Incorrect API key provided: sk-test.","code":"invalid_api_key"}})";
        m_fake.route("POST", TranscriptionPath,
                     [body](const FakeRequest &) { return FakeReply::json(401, body); });
        // Proves the memo is empty after a refused request even if it held text before.
        m_form->MemoOpenAI->setPlainText(QStringLiteral("old text"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 2);
        // The refusal's body is shown first, verbatim, followed by the generic warning.
        QCOMPARE(m_boxes->shown()[0].text, QString::fromUtf8(body));
        QCOMPARE(m_boxes->shown()[0].title, QStringLiteral("ERROR"));
        QCOMPARE(m_boxes->shown()[1].text, QStringLiteral("Invalid server response!"));
        QCOMPARE(m_boxes->shown()[1].title, QStringLiteral("WARNING"));
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QString());
    }

    void aHugeRefusalIsShownShortened()
    {
        // 6 + 100,000 + 7 = 100,013 bytes, far over what the error box shows.
        const QByteArray body = "<html>" + QByteArray(100'000, 'x') + "</html>";
        m_fake.route("POST", TranscriptionPath,
                     [body](const FakeRequest &) { return FakeReply::json(502, body); });
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 2);
        const QString shown = m_boxes->shown()[0].text;
        // The size goes in the failure message so a regression shows how long the text was.
        QVERIFY2(shown.size() < 2100, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(QStringLiteral("<html>xxx")));
        // The shortened text ends with a newline and an ellipsis after the cut.
        QVERIFY(shown.endsWith(QStringLiteral("\n\u2026")));
        QCOMPARE(m_boxes->shown()[1].text, QStringLiteral("Invalid server response!"));
    }

    // A modal dialog opened during the upload runs a loop of its own; the job is not stuck
    // beneath it: the transcript arrives while the dialog is still open.
    void aModalLoopDoesNotHoldTheResult()
    {
        // The 300 ms delay lets the nested loop start before the reply comes back.
        answerWith("Arrived.", 300);
        bool arrivedWhileOpen = false;
        QTimer opener;
        connect(&opener, &QTimer::timeout, this, [&] {
            if (m_fake.requestCount() == 0)
                return;
            // Stopped first, so this timer cannot open a second nested loop from inside the first.
            opener.stop();
            QEventLoop dialog; // what QDialog::exec() runs
            QTimer watch;
            connect(&watch, &QTimer::timeout, &dialog, [&] {
                if (m_form->MemoOpenAI->toPlainText() == QStringLiteral("Arrived.")) {
                    arrivedWhileOpen = true;
                    dialog.quit();
                }
            });
            watch.start(10);
            // Bounds the nested loop at 20 s so a job that never delivers fails instead of
            // hanging.
            QTimer::singleShot(20'000, &dialog, &QEventLoop::quit);
            // Blocks here, as a modal dialog would; the flag is set only if the memo fills while
            // this loop runs.
            dialog.exec();
        });
        opener.start(5);
        convert(m_speech);
        QVERIFY(arrivedWhileOpen);
    }

    void blankTranscriptIsInvalid()
    {
        // The JSON decodes to a space, newline, tab and space, which is blank once trimmed.
        answerWith(" \\n\\t ");
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Invalid server response!"));
        QCOMPARE(m_form->statusText(), QString());
    }

    void transcriptIsTrimmed()
    {
        // Decodes to a newline, two spaces, "Hello.", two spaces and a newline; trimmed both ends
        // this is "Hello.".
        answerWith("\\n  Hello.  \\n");
        convert(m_speech);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("Hello."));
    }

    void windowAnswersWhileTheRequestRuns()
    {
        answerWith("Slow.", 1500);
        int ticks = 0;
        bool busySeen = false;
        // -1 stays if the progress bar is never seen visible.
        int uploadShown = -1;
        auto *progress = m_form->findChild<QProgressBar *>(QStringLiteral("UploadProgress"));
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (progress->isVisible())
                uploadShown = std::max(uploadShown, progress->value());
            // The busy state is sampled, and the tab switch and extra click made, on the first
            // tick after the request arrives only.
            if (m_fake.requestCount() > 0 && !busySeen) {
                busySeen = m_form->ToolButton6->isVisible() && !m_form->ToolButton5->isVisible() &&
                           !m_form->Translate1->isEnabled() &&
                           m_form->statusText() == QStringLiteral("Please wait...");
                // A tab change and a second Convert during the job change nothing.
                m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation);
                m_form->PageControl2->setCurrentIndex(TAppForm::PageOpenAI);
                m_form->ToolButton5->click();
            }
        });
        ticker.start(50);
        convert(m_speech);
        // Over 1.5 s a 50 ms timer could fire about thirty times; more than five shows the loop
        // was not blocked by the job.
        QVERIFY(ticks > 5);
        QVERIFY(busySeen);
        QCOMPARE(uploadShown, 100); // the whole file went up before the answer came
        // The second ToolButton5 click during the job started no second upload.
        QCOMPARE(m_fake.requestCount(), 1);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("Slow."));
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
    }

    void stopEndsTheJobAtOnce()
    {
        // A 60 s delay means any result seen must come from the stop, not from the reply.
        answerWith("Too late.", 60'000);
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (m_fake.requestCount() > 0)
                m_form->ToolButton6->click();
        });
        stopper.start(20);
        // The video is used so a converted temporary file exists and must be removed on stop.
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QString());
        // Stopping leaves "Stopped" and no box, unlike a failed request, which clears the status.
        QCOMPARE(m_form->statusText(), QStringLiteral("Stopped"));
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
        QVERIFY(m_form->Translate1->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(dataFolderEntries().filter(QStringLiteral("temp")), QStringList());
    }

    void closingDuringAJobEndsItCleanly()
    {
        answerWith("Never shown.", 60'000);
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            // Fires every 20 ms until the request is seen; close is called each time after that,
            // while the window stays in existence.
            if (m_fake.requestCount() > 0)
                m_form->close();
        });
        closer.start(20);
        convert(m_speech);
        QVERIFY(!m_form->isVisible());
        QVERIFY(!m_form->isJobRunning());
        QCOMPARE(m_boxes->count(), 0);
    }

    void windowIsIdleAgainAfterAConvertedVideo_data()
    {
        // The fake converter's shell loop leaves $last holding its final argument, the output
        // path.
        QTest::addColumn<QByteArray>("converter"); // $last is the output file
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("firstBoxTitle");
        QTest::newRow("No to the size question")
            << QByteArray("/usr/bin/truncate -s 26214400 \"$last\"\n") << int(ResultNo) << "Confirmation";
        // A converter exiting with 1 fails the conversion; the ERROR box is answered OK.
        QTest::newRow("conversion fails") << QByteArray("exit 1\n") << int(ResultOK) << "ERROR";
    }

    // Whichever way a job ends after its video was converted, the toolbar, the cursor and the
    // temporary file are as they were before it.
    void windowIsIdleAgainAfterAConvertedVideo()
    {
        QFETCH(QByteArray, converter);
        QFETCH(int, answer);
        QFETCH(QString, firstBoxTitle);
        QTemporaryDir tools;
        QVERIFY(WriteExecutableFile(tools.filePath(QStringLiteral("ffmpeg")),
                                    "#!/bin/sh\nfor last; do :; done\n" + converter));
        // PATH holds the tools folder alone, so this script is the converter found; the old value
        // comes back when path goes out of scope.
        ScopedEnvironment path("PATH", tools.path());
        answerWith("Never sent.");
        m_boxes->setNextAnswer(answer);

        convert(m_video);
        // An empty string stands in when no box was shown, so a missing box fails the comparison.
        QCOMPARE(m_boxes->count() > 0 ? m_boxes->shown().constFirst().title : QString(), firstBoxTitle);
        QCOMPARE(m_fake.requestCount(), 0);
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
        QVERIFY(m_form->Translate1->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(dataFolderEntries().filter(QStringLiteral("temp")), QStringList());
    }

    void failedConversionIsReported_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<bool>("withConverter");
        QTest::addColumn<QString>("why");
        // The real converter rejects a text file named .mp4 and reports why.
        QTest::newRow("not a video") << "notes.mp4" << true << "Invalid data found when processing input";
        // An empty PATH leaves no converter to find, and the box says where it looked.
        QTest::newRow("no ffmpeg") << "talk.mp4" << false << "ffmpeg was found neither in ";
    }

    // A video that cannot be converted ends the job with a box that names the file and says why;
    // the status bar does not keep "Converting ...".
    void failedConversionIsReported()
    {
        QFETCH(QString, video);
        QFETCH(bool, withConverter);
        QFETCH(QString, why);
        const QString path = m_media.filePath(video);
        // The media folder lasts the whole run, so the text file is written only if absent.
        if (!QFileInfo::exists(path))
            QVERIFY(WriteFileBytes(path, "A shopping list, not a film.\n"));
        QTemporaryDir noTools;
        std::optional<ScopedEnvironment> searchPath;
        // PATH changes only in the row without a converter; the optional restores it when this
        // test ends.
        if (!withConverter)
            searchPath.emplace("PATH", noTools.path());

        convert(path);
        QCOMPARE(m_boxes->count(), 1);
        // The failure message shows the box text, so a wrong reason is visible in the log.
        QVERIFY2(m_boxes->last().text.startsWith(video + QStringLiteral(" could not be converted: ")) &&
                     m_boxes->last().text.contains(why),
                 qPrintable(m_boxes->last().text));
        QCOMPARE(m_boxes->last().title, QStringLiteral("ERROR"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        // The status is cleared, not left on the converting message.
        QCOMPARE(m_form->statusText(), QString());
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(m_form->Translate1->isEnabled());
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void windowGoingAwayEndsTheJobAtOnce_data()
    {
        QTest::addColumn<bool>("duringConversion");
        QTest::newRow("during the request") << false;
        QTest::newRow("during the conversion") << true;
    }

    // As when the application quits: the window goes while its job waits. It goes at once and
    // leaves no worker thread, no converter process and no temporary file behind.
    void windowGoingAwayEndsTheJobAtOnce()
    {
        QFETCH(bool, duringConversion);
        // The real converter, made to read its source no faster than it plays.
        QTemporaryDir tools;
        // The real path is looked up before PATH is replaced, since the wrapper must still reach
        // it.
        QVERIFY(WriteExecutableFile(tools.filePath(QStringLiteral("ffmpeg")),
                                    "#!/bin/sh\nexec " +
                                        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toUtf8() +
                                        " -re \"$@\"\n"));
        ScopedEnvironment path("PATH", tools.path());
        answerWith("Never shown.", 60'000);
        // Taken before the job starts so any worker thread it adds must be gone again afterwards.
        const int threadsBefore = threadCount();

        m_form->Edit7->setText(duringConversion ? m_longVideo : m_speech);
        m_form->Translate1->trigger();
        if (duringConversion) {
            // The converter has made its output file and is working on it.
            QTRY_VERIFY(m_form->MemoCMD->toPlainText().contains(QStringLiteral("size=")));
            QVERIFY(QFileInfo::exists(m_dataFolder->filePath(QStringLiteral("temp.mp3"))));
            // Exactly one child: the converter the wrapper exec'd into.
            QCOMPARE(childProcesses().size(), 1);
        } else {
            QTRY_COMPARE(m_fake.requestCount(), 1);
        }
        QVERIFY(m_form->isJobRunning());

        QElapsedTimer clock;
        clock.start();
        // Destroys the window with its job still waiting; cleanup then finds no window to reset.
        m_form.reset();
        // Ten seconds is far below both the 60 s reply delay and the throttled conversion time, so
        // only a window that abandons its job passes.
        QVERIFY2(clock.elapsed() < 10'000, "the window waited for its job");
        // Both the child process and any worker thread must be gone by the time the destructor
        // returns.
        QCOMPARE(childProcesses(), QStringList());
        QCOMPARE(threadCount(), threadsBefore);
        QCOMPARE(dataFolderEntries().filter(QStringLiteral("temp")), QStringList());
        QCOMPARE(m_boxes->count(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(OpenAIJobTest)
#include "tst_openaijob.moc"
