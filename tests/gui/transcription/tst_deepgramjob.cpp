/*
 * Runs the window's Deepgram job against an in-process fake server and checks the request it
 * receives as well as the result box, status and message boxes. Each case gets a fresh window with
 * its own data and config folders, HTTP routed to the fake, and the Deepgram page set up with the
 * key "dg-key ". cleanup destroys them in reverse order. convert fills the file box, triggers the
 * action and waits until the job is no longer running. The cases cover the headers, query and body
 * sent, trimming of the transcript, missing inputs, invalid and failing answers, shortening of
 * huge answers, video conversion to MP3 and stopping mid-request.
 */
#include "app/appform.h"
#include "support/deepgramfake.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/mediamaker.h"
#include "support/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

// Registers FakeReply so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(FakeReply)

class DeepgramJobTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_speech; // a short WAV
    QString m_video;  // a short MP4 with picture and sound
    DeepgramFake m_fake;
    std::unique_ptr<QTemporaryDir> m_dataFolder;
    std::unique_ptr<QTemporaryDir> m_configFolder;
    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    // Starts the job and waits until it has ended, its last box answered.
    void convert(const QString &file)
    {
        m_form->Edit10->setText(file);
        m_form->Translate1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isJobRunning(), 120'000);
    }

    // The same idle state as in the other job tests, checked one condition at a time so that a
    // failure names the condition.
    void verifyIdle() const
    {
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
        QVERIFY(m_form->Translate1->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    QStringList temporaryFiles() const
    {
        // Only files are listed here, not folders. Any name containing "temp" is a leftover of the
        // job.
        return QDir(m_dataFolder->path()).entryList(QDir::Files).filter(QStringLiteral("temp"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        m_speech = MakeMedia(m_media.path(), QStringLiteral("speech.wav"), 1.0, false);
        m_video = MakeMedia(m_media.path(), QStringLiteral("talk.mp4"), 2.0, true);
        QVERIFY(!m_speech.isEmpty() && !m_video.isEmpty());
    }

    void init()
    {
        // Only the recorded requests are cleared here, so each case sets the answer it needs.
        m_fake.server().clearRequests();
        m_dataFolder = std::make_unique<QTemporaryDir>();
        m_configFolder = std::make_unique<QTemporaryDir>();
        m_form = OpenTestWindow(m_dataFolder->path(), m_configFolder->path());
        m_form->setHttpClientOptions(m_fake.clientOptions());
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDeepgram);
        // The trailing blank is deliberate: the Authorization header below must carry it
        // unchanged.
        m_form->Edit12->setText(QStringLiteral("dg-key "));
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        m_boxes.reset();
        m_form.reset();
        m_dataFolder.reset();
        m_configFolder.reset();
    }

    void transcriptIsTrimmedAndFinished()
    {
        // The literal holds backslash-n and backslash-t sequences plus spaces. The expected result
        // shows that all of them are trimmed from the transcript.
        m_fake.answer(DeepgramFake::transcript("\\n  Hello from the tab.  \\t"));
        m_form->MemoDeepgram->setPlainText(QStringLiteral("old text"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoDeepgram->toPlainText(), QStringLiteral("Hello from the tab."));
        QCOMPARE(m_form->statusText(), QStringLiteral("Finished"));
        verifyIdle();
        const FakeRequest sent = m_fake.server().lastRequest();
        QCOMPARE(sent.header("Authorization"), QByteArray("Token dg-key "));
        // A WAV file goes up as audio/wav with its bytes unchanged.
        QCOMPARE(sent.header("Content-Type"), QByteArray("audio/wav"));
        QCOMPARE(sent.query, QByteArray("smart_format=true&model=nova-3&language=en-US")); // the default item
        QCOMPARE(sent.body, ReadFileBytes(m_speech));
    }

    void chosenLanguageIsSent()
    {
        // This item gives language=nb and also switches the model to nova-2, unlike the default
        // item's nova-3.
        m_form->ComboBox4->setCurrentText(QStringLiteral("Norwegian [nb]"));
        convert(m_speech);
        QCOMPARE(m_fake.server().lastRequest().query,
                 QByteArray("smart_format=true&model=nova-2&language=nb"));
    }

    void missingKeyOpensTheSettings()
    {
        QApplication::setActiveWindow(m_form.get());
        // A key made only of blanks counts as missing.
        m_form->Edit12->setText(QStringLiteral(" \t "));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Please enter your credentials for Deepgram API."));
        QCOMPARE(m_boxes->last().title, QStringLiteral("CREDENTIALS"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Information);
        QVERIFY(m_form->Settings1->isChecked());
        QTRY_VERIFY(m_form->Edit12->hasFocus());
        QCOMPARE(m_fake.server().requestCount(), 0);
    }

    void missingFileOrFolderIsNotFound_data()
    {
        QTest::addColumn<QString>("path");
        // An empty path, a missing file and an existing folder all give the same not-found warning
        // and leave the box as it was.
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/no/such/file.mp3");
        QTest::newRow("folder") << QDir::tempPath();
    }

    void missingFileOrFolderIsNotFound()
    {
        QFETCH(QString, path);
        m_form->MemoDeepgram->setPlainText(QStringLiteral("kept"));
        convert(path);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("File not found!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("WARNING"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QCOMPARE(m_form->MemoDeepgram->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(m_fake.server().requestCount(), 0);
    }

    void answerWithoutTranscriptIsInvalid_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("silence") << DeepgramFake::silence();
        // A transcript of blanks counts as no transcript, and so does a body that is not JSON at
        // all.
        QTest::newRow("blanks only") << DeepgramFake::transcript(" \\n\\t ");
        QTest::newRow("not JSON") << FakeReply::text(200, "<html>Maintenance</html>", "text/html");
    }

    void answerWithoutTranscriptIsInvalid()
    {
        QFETCH(FakeReply, reply);
        m_fake.answer(reply);
        m_form->MemoDeepgram->setPlainText(QStringLiteral("old text"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Invalid server response!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("WARNING"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        // Unlike the not-found case, here the old text is gone, so the box was emptied once the
        // request was made.
        QCOMPARE(m_form->MemoDeepgram->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QString());
        verifyIdle();
    }

    void failuresAreErrorsNotTranscripts_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text"); // empty: any text but the service's
        QTest::newRow("401 wrong key")
            << DeepgramFake::refusal(401) << "HTTP/1.1 401 Unauthorized\nInvalid credentials.";
        QTest::newRow("503") << DeepgramFake::refusal(503) << "HTTP/1.1 503 Service Unavailable";
        // A connection dropped before any reply has no fixed wording, so only a non-empty text is
        // required.
        QTest::newRow("dropped connection") << DeepgramFake::dropped(FakeReply::Drop::BeforeReply) << "";
    }

    void failuresAreErrorsNotTranscripts()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        m_fake.answer(reply);
        m_form->MemoDeepgram->setPlainText(QStringLiteral("old text"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        if (text.isEmpty())
            QVERIFY(!m_boxes->last().text.isEmpty());
        else
            QCOMPARE(m_boxes->last().text, text);
        QCOMPARE(m_boxes->last().title, QStringLiteral("ERROR"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        QCOMPARE(m_form->MemoDeepgram->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QString());
        verifyIdle();
    }

    void aHugeRefusalIsShownShortened()
    {
        // A 100,000-character body must come out under 2100 characters. It keeps its start and
        // ends with a newline and an ellipsis.
        m_fake.answer(FakeReply::text(500, "<html>" + QByteArray(100'000, 'x') + "</html>", "text/html"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        const QString shown = m_boxes->last().text;
        QVERIFY2(shown.size() < 2100, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(QStringLiteral("HTTP/1.1 500 Internal Server Error\n<html>xxx")));
        QVERIFY(shown.endsWith(QStringLiteral("\n\u2026")));
    }

    void videoIsSentAsTheTemporaryMp3()
    {
        m_fake.answer(DeepgramFake::transcript("From the video."));
        // The video is converted and sent as audio/mpeg. Its body is saved and probed below to
        // prove it is an MP3 with no picture stream.
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        const FakeRequest sent = m_fake.server().lastRequest();
        QCOMPARE(sent.header("Content-Type"), QByteArray("audio/mpeg"));
        QTemporaryDir received;
        const QString copy = received.filePath(QStringLiteral("received.mp3"));
        QVERIFY(WriteFileBytes(copy, sent.body));
        const MediaInfo info = ProbeMedia(copy);
        QCOMPARE(info.formatName, QStringLiteral("mp3"));
        QVERIFY(!info.hasVideo);
        QCOMPARE(m_form->MemoDeepgram->toPlainText(), QStringLiteral("From the video."));
        // The temporary MP3 is removed once the job ends.
        QCOMPARE(temporaryFiles(), QStringList());
    }

    void videoGoesUnchangedWithTheOptionOff()
    {
        // The option is on by default, as the previous case shows; triggering it once turns it
        // off.
        m_form->ConvertVideotoAudioBeforeUploading1->trigger();
        convert(m_video);
        const FakeRequest sent = m_fake.server().lastRequest();
        QCOMPARE(sent.header("Content-Type"), QByteArray("video/mp4"));
        QCOMPARE(sent.body, ReadFileBytes(m_video));
    }

    void stopDuringTheRequestEndsTheJob()
    {
        FakeReply slow = DeepgramFake::transcript("Too late.");
        slow.delayMs = 60'000;
        m_fake.answer(slow);
        QTimer stopper;
        // Stop is clicked as soon as the request reaches the fake, well inside the reply's 60 s
        // delay.
        connect(&stopper, &QTimer::timeout, this, [this] {
            if (m_fake.server().requestCount() > 0)
                m_form->ToolButton6->click();
        });
        stopper.start(20);
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoDeepgram->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QStringLiteral("Stopped"));
        verifyIdle();
        QCOMPARE(temporaryFiles(), QStringList());
    }
};

QTEST_MAIN(DeepgramJobTest)
#include "tst_deepgramjob.moc"
