/*
 * Runs the window's IBM Cloud job against an in-process fake and checks the request, the result
 * box, the status, the message boxes and how often the success sound plays. init gives each case a
 * fresh window, with its own folders, HTTP routed to the fake, the instance URL and key filled in,
 * and a default silence answer. It also replaces the success sound with a counter; cleanup removes
 * that hook before destroying the window and folders. convert fills the file box, triggers the
 * action and waits until the job is no longer running. One data-driven case, outcomes, covers
 * speech, silence, refusals, server errors, dropped connections and a plain http address in a
 * single table.
 */
#include "app/appform.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/ibmfake.h"
#include "support/mediamaker.h"
#include "support/testfiles.h"
#include "transcription/ibmengine.h"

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
#include <atomic>
#include <memory>

// Lets FakeReply be a QTest data column.
Q_DECLARE_METATYPE(FakeReply)

namespace {

const QString CredentialsMessage =
    QStringLiteral("Please enter your credentials for IBM Cloud.\r\r(500 minutes per month is free)");

} // namespace

class IBMJobTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_speech; // a short WAV
    QString m_video;  // a short MP4 with picture and sound
    IBMFake m_fake;
    std::unique_ptr<QTemporaryDir> m_dataFolder;
    std::unique_ptr<QTemporaryDir> m_configFolder;
    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // Counts how many times the success sound fired; it is reset in init.
    int m_beeps = 0;

    // Starts the job and waits until it has ended, its last box answered.
    void convert(const QString &file)
    {
        m_form->Edit3->setText(file);
        m_form->Translate1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isJobRunning(), 120'000);
    }

    void verifyIdle() const
    {
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
        QVERIFY(m_form->Translate1->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    QStringList temporaryFiles() const
    {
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
        m_fake.server().clearRequests();
        // A default answer for cases that do not set their own.
        m_fake.answer(IBMFake::silence());
        m_dataFolder = std::make_unique<QTemporaryDir>();
        m_configFolder = std::make_unique<QTemporaryDir>();
        m_form = OpenTestWindow(m_dataFolder->path(), m_configFolder->path());
        m_form->setHttpClientOptions(m_fake.server().clientOptions());
        m_form->PageControl2->setCurrentIndex(TAppForm::PageIBM);
        m_form->Edit1->setText(IBMFake::InstanceUrl);
        m_form->Edit2->setText(QStringLiteral("ibm-key"));
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_beeps = 0;
        // Each success sound now increments the counter instead of playing.
        SetIBMSuccessSound([this] { ++m_beeps; });
    }

    void cleanup()
    {
        // Removes the hook, which captures this, before the window that may call it is destroyed.
        SetIBMSuccessSound({});
        m_boxes.reset();
        m_form.reset();
        m_dataFolder.reset();
        m_configFolder.reset();
    }

    void tabInputsMakeTheRequest()
    {
        m_fake.answer(IBMFake::speech({{"bonjour "}}));
        // The key's blanks must survive: the header below encodes "apikey:" followed by the key
        // exactly as typed.
        m_form->Edit2->setText(QStringLiteral(" key with blanks "));
        m_form->ComboBox1->setCurrentText(QStringLiteral("fr-FR_Multimedia"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 0);
        const FakeRequest sent = m_fake.server().lastRequest();
        // The chosen model goes into the query after the recognize path.
        QCOMPARE(sent.target, IBMFake::RecognizePath + "?model=fr-FR_Multimedia");
        QCOMPARE(sent.header("Authorization"), "Basic " + QByteArray("apikey: key with blanks ").toBase64());
        QCOMPARE(sent.body, ReadFileBytes(m_speech));
    }

    void missingCredentialsOpenTheSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        // A missing key, an empty address and an address of blanks each count as missing
        // credentials.
        QTest::newRow("no key") << "" << IBMFake::InstanceUrl;
        QTest::newRow("key but no address") << "ibm-key"
                                            << "";
        QTest::newRow("key but a blank address") << "ibm-key"
                                                 << " \t ";
    }

    void missingCredentialsOpenTheSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, address);
        QApplication::setActiveWindow(m_form.get());
        m_form->Edit2->setText(key);
        m_form->Edit1->setText(address);
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, CredentialsMessage);
        QCOMPARE(m_boxes->last().title, QStringLiteral("CREDENTIALS"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Information);
        QVERIFY(m_form->Settings1->isChecked());
        // The settings panel, found by its object name, must be on screen.
        QVERIFY(m_form->findChild<QWidget *>(QStringLiteral("Panel7"))->isVisible());
        QTRY_VERIFY(m_form->Edit2->hasFocus());
        QCOMPARE(m_fake.server().requestCount(), 0);
    }

    void missingFileIsNotFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/no/such/talk.mp3");
        QTest::newRow("folder") << QDir::tempPath();
    }

    void missingFileIsNotFound()
    {
        QFETCH(QString, path);
        // All three paths give the same warning and leave the typed result untouched.
        m_form->MemoIBM->setPlainText(QStringLiteral("kept"));
        convert(path);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("File not found!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("WARNING"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QCOMPARE(m_form->MemoIBM->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(m_fake.server().requestCount(), 0);
    }

    void outcomes_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("beeps");
        // Each row gives the reply, the address, the expected result box and status, the beep
        // count, and the box's text, title and kind.
        QTest::addColumn<QString>("boxText"); // empty: no box
        QTest::addColumn<bool>("wholeText");  // else the box's text starts with boxText
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<DialogKind>("boxKind");
        const QString instance = IBMFake::InstanceUrl;
        const QString finished = QStringLiteral("Finished");

        QTest::newRow("speech") << IBMFake::speech(
                                       {{"the first part "}, {"then a second "}, {"and the last "}})
                                << instance << "the first part \nthen a second \nand the last " << finished
                                << 1 << "" << true << "" << DialogKind::Plain;
        QTest::newRow("silence") << IBMFake::silence() << instance << "" << finished << 0
                                 << "No speech detected!" << true << "INFORMATION" << DialogKind::Information;
        const FakeReply unauthorized = IBMFake::unauthorized();
        QTest::newRow("wrong key") << unauthorized << instance << "" << finished << 0
                                   << "IBM Cloud Response:\r\r" + QString::fromUtf8(unauthorized.body) +
                                          "\r\n"
                                   << true << "WARNING" << DialogKind::Warning;
        // Every line ending in the body becomes CR LF in the box: "{\n" becomes "{\r\n", "\r\n"
        // stays, "\r}" becomes "\r\n}", and a final "\r\n" is added.
        QTest::newRow("answer lines end in CR LF")
            << FakeReply::json(404, "{\n  \"code\": 404,\r\n  \"error\": \"Not Found\"\r}\n") << instance
            << "" << finished << 0
            << "IBM Cloud Response:\r\r{\r\n  \"code\": 404,\r\n  \"error\": \"Not Found\"\r\n}\r\n"
            << true << "WARNING" << DialogKind::Warning;
        // On a server error the status is left empty and the box holds only the status line.
        QTest::newRow("server error")
            << IBMFake::serverError(503) << instance << ""
            << "" << 0 << "HTTP/1.1 503 Service Unavailable" << true << "ERROR" << DialogKind::Error;
        QTest::newRow("dropped connection")
            << IBMFake::dropped(FakeReply::Drop::BeforeReply) << instance << ""
            << "" << 0 << "REST request failed: " << false << "ERROR" << DialogKind::Error;
        // The address is refused before any request, so the queued speech is never sent.
        QTest::newRow("plain http address")
            << IBMFake::speech({{"never sent "}}) << "http://api.eu-gb.speech-to-text.watson.cloud.ibm.com/x"
            << ""
            << "" << 0
            << "REST request failed: The API URL must begin with https://, so that the API key travels "
               "encrypted."
            << true << "ERROR" << DialogKind::Error;
    }

    void outcomes()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, address);
        QFETCH(QString, memo);
        QFETCH(QString, status);
        QFETCH(int, beeps);
        QFETCH(QString, boxText);
        QFETCH(bool, wholeText);
        QFETCH(QString, boxTitle);
        QFETCH(DialogKind, boxKind);
        m_fake.answer(reply);
        m_form->Edit1->setText(address);
        // Seeded text that every row expects to be replaced or cleared.
        m_form->MemoIBM->setPlainText(QStringLiteral("from the last job"));

        convert(m_speech);
        QCOMPARE(m_form->MemoIBM->toPlainText(), memo);
        QCOMPARE(m_form->statusText(), status);
        QCOMPARE(m_beeps, beeps);
        verifyIdle();
        // An empty boxText means no box may appear at all.
        if (boxText.isEmpty()) {
            QCOMPARE(m_boxes->count(), 0);
            return;
        }
        QCOMPARE(m_boxes->count(), 1);
        if (wholeText)
            QCOMPARE(m_boxes->last().text, boxText);
        else
            QVERIFY2(m_boxes->last().text.startsWith(boxText) && m_boxes->last().text.size() > boxText.size(),
                     qPrintable(m_boxes->last().text));
        QCOMPARE(m_boxes->last().title, boxTitle);
        QCOMPARE(m_boxes->last().kind, boxKind);
    }

    void aHugeAnswerIsShownShortened()
    {
        // A huge 404 body is shortened under 2100 characters. It ends with CR LF, an ellipsis and
        // CR LF, in the same CR LF style as the rows above.
        m_fake.answer(FakeReply::text(404, "<html>" + QByteArray(100'000, 'x') + "</html>", "text/html"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        const QString shown = m_boxes->last().text;
        QVERIFY2(shown.size() < 2100, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.startsWith(QStringLiteral("IBM Cloud Response:\r\r<html>xxx")));
        QVERIFY(shown.endsWith(QStringLiteral("\r\n\u2026\r\n")));
    }

    void textTypedDuringTheRequestStays_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("memo");
        // Speech is added after a newline to what was typed. Failures leave the typed text as it
        // is.
        QTest::newRow("speech follows it") << IBMFake::speech({{"heard "}}) << "typed meanwhile\nheard ";
        QTest::newRow("server error") << IBMFake::serverError(500) << "typed meanwhile";
        QTest::newRow("dropped connection") << IBMFake::dropped(FakeReply::Drop::InBody) << "typed meanwhile";
    }

    // The window stays live while the request runs; its ending adds to the result box and
    // never empties it again.
    void textTypedDuringTheRequestStays()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, memo);
        // The one-second delay leaves time to type after the request arrives and before the answer
        // comes back.
        reply.delayMs = 1000;
        m_fake.answer(reply);
        QTimer typist;
        connect(&typist, &QTimer::timeout, this, [&] {
            // Waits until the request has reached the fake, then types once and stops the timer.
            if (m_fake.server().requestCount() == 0)
                return;
            typist.stop();
            m_form->MemoIBM->setPlainText(QStringLiteral("typed meanwhile"));
        });
        typist.start(10);
        convert(m_speech);
        QCOMPARE(m_form->MemoIBM->toPlainText(), memo);
    }

    void convertedVideoIsSentAsTempMp3()
    {
        // Read on the fake's thread while the job still holds its temporary file.
        auto sentTheTemporaryFile = std::make_shared<std::atomic<bool>>(false);
        const QString temporary = m_dataFolder->filePath(QStringLiteral("temp.mp3"));
        // The handler runs on the fake's thread, so it gets the flag through a shared atomic
        // captured by copy. It compares the body with temp.mp3 while that file still exists.
        m_fake.server().route("POST", IBMFake::RecognizePath, [=](const FakeRequest &request) {
            *sentTheTemporaryFile = !request.body.isEmpty() && request.body == ReadFileBytes(temporary);
            return IBMFake::speech({{"from the video "}});
        });
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        QVERIFY(*sentTheTemporaryFile);
        // The body must differ from the original video, which shows that the conversion really
        // happened.
        QVERIFY(m_fake.server().lastRequest().body != ReadFileBytes(m_video));
        QCOMPARE(m_form->MemoIBM->toPlainText(), QStringLiteral("from the video "));
        QCOMPARE(temporaryFiles(), QStringList());
    }

    void stopEndsTheJobAtOnce()
    {
        FakeReply late = IBMFake::speech({{"too late "}});
        // The answer would come 60 s later. Stop must end the job first, with no beep, an empty
        // result and the status Stopped.
        late.delayMs = 60'000;
        m_fake.answer(late);
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (m_fake.server().requestCount() > 0)
                m_form->ToolButton6->click();
        });
        stopper.start(20);
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_beeps, 0);
        QCOMPARE(m_form->MemoIBM->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QStringLiteral("Stopped"));
        verifyIdle();
        QCOMPARE(temporaryFiles(), QStringList());
    }
};

QTEST_MAIN(IBMJobTest)
#include "tst_ibmjob.moc"
