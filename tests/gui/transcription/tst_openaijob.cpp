#include "app/appform.h"
#include "support/httpsfake.h"
#include "support/mediamaker.h"
#include "support/gui/messageboxrecorder.h"
#include "support/testfiles.h"
#include "support/gui/testwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

const QByteArray TranscriptionPath = QByteArrayLiteral("/v1/audio/transcriptions");

} // namespace

class OpenAIJobTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_speech; // a short WAV
    QString m_video;  // a short MP4 with picture and sound
    HttpsFake m_fake;
    std::unique_ptr<QTemporaryDir> m_dataFolder;
    std::unique_ptr<QTemporaryDir> m_configFolder;
    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    void answerWith(const QByteArray &text, int delayMs = 0)
    {
        m_fake.route("POST", TranscriptionPath, [text, delayMs](const FakeRequest &) {
            FakeReply reply = FakeReply::json(200, QByteArrayLiteral(R"({"text":")") + text + "\"}");
            reply.delayMs = delayMs;
            return reply;
        });
    }

    // Starts the job and waits until it has ended, its last box answered.
    void convert(const QString &file)
    {
        m_form->Edit7->setText(file);
        m_form->Translate1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isJobRunning(), 120'000);
    }

    QStringList dataFolderEntries() const
    {
        return QDir(m_dataFolder->path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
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
        m_fake.clearRequests();
        m_dataFolder = std::make_unique<QTemporaryDir>();
        m_configFolder = std::make_unique<QTemporaryDir>();
        m_form = OpenTestWindow(m_dataFolder->path(), m_configFolder->path());
        m_form->setHttpClientOptions(m_fake.clientOptions());
        m_form->PageControl2->setCurrentIndex(TAppForm::PageOpenAI);
        m_form->Edit9->setText(QStringLiteral("sk-test"));
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        m_boxes.reset();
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
        QCOMPARE(m_fake.lastRequest().partNames(),
                 (QList<QByteArray>{"model", "file", "language", "temperature"}));
        QCOMPARE(m_fake.lastRequest().parts[2].data, QByteArray("en"));
        QCOMPARE(m_fake.lastRequest().parts[3].data, QByteArray("0.1"));
    }

    void autoDetectSendsNoLanguage()
    {
        answerWith("Bonjour.");
        m_form->CheckBox1->setChecked(true);
        m_form->ComboBox3->setCurrentText(QStringLiteral("French [fr]"));
        convert(m_speech);
        QCOMPARE(m_fake.lastRequest().partNames(), (QList<QByteArray>{"model", "file", "temperature"}));
        m_form->CheckBox1->setChecked(false);
        convert(m_speech);
        QCOMPARE(m_fake.lastRequest().parts[2].data, QByteArray("fr"));
    }

    void missingKeyOpensTheSettings()
    {
        QApplication::setActiveWindow(m_form.get());
        m_form->Edit9->setText(QStringLiteral(" \t "));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Please enter your credentials for OpenAI API."));
        QCOMPARE(m_boxes->last().title, QStringLiteral("CREDENTIALS"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Information);
        QVERIFY(m_form->Settings1->isChecked());
        QVERIFY(m_form->findChild<QWidget *>(QStringLiteral("Panel20"))->isVisible());
        QTRY_VERIFY(m_form->Edit9->hasFocus());
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void badTemperatureStopsBeforeUpload()
    {
        m_form->Edit8->setText(QStringLiteral("hot"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("API Temperature")));
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void missingFileOrFolderIsNotFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/no/such/file.mp3");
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
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        const FakeRequest sent = m_fake.lastRequest();
        QCOMPARE(sent.parts[1].fileName, QByteArray("temp.mp3"));
        QCOMPARE(sent.parts[1].contentType, QByteArray("audio/mpeg"));
        QVERIFY(sent.parts[1].data.size() > 1000);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("From the video."));
        QCOMPARE(dataFolderEntries().filter(QStringLiteral("temp")), QStringList());
    }

    void videoGoesUnchangedWithTheOptionOff()
    {
        answerWith("As it is.");
        m_form->ConvertVideotoAudioBeforeUploading1->trigger();
        convert(m_video);
        const FakeRequest sent = m_fake.lastRequest();
        QCOMPARE(sent.parts[1].fileName, QByteArray("talk.mp4"));
        QCOMPARE(sent.parts[1].contentType, QByteArray("video/mp4"));
        QFile video(m_video);
        QVERIFY(video.open(QIODevice::ReadOnly));
        QCOMPARE(sent.parts[1].data, video.readAll());
    }

    void sizeLimitAsksFirst_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("sent");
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
        QVERIFY(MakeSparseFile(path, size));
        m_boxes->setNextAnswer(answer);
        convert(path);
        const bool confirmed = m_boxes->count() > 0 &&
                               m_boxes->shown().constFirst().title == QStringLiteral("Confirmation");
        QCOMPARE(confirmed, asked);
        if (asked) {
            const MessageDialogRequest &box = m_boxes->shown().constFirst();
            QCOMPARE(box.text, QStringLiteral("The file size exceeds 26,214,400 bytes!\r\rWould you still like to try it?"));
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
        const QByteArray body = R"({"error":{"message":"Incorrect API key provided: sk-test.","code":"invalid_api_key"}})";
        m_fake.route("POST", TranscriptionPath, [body](const FakeRequest &) { return FakeReply::json(401, body); });
        m_form->MemoOpenAI->setPlainText(QStringLiteral("old text"));
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 2);
        QCOMPARE(m_boxes->shown()[0].text, QString::fromUtf8(body));
        QCOMPARE(m_boxes->shown()[0].title, QStringLiteral("ERROR"));
        QCOMPARE(m_boxes->shown()[1].text, QStringLiteral("Invalid server response!"));
        QCOMPARE(m_boxes->shown()[1].title, QStringLiteral("WARNING"));
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QString());
    }

    void blankTranscriptIsInvalid()
    {
        answerWith(" \\n\\t ");
        convert(m_speech);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Invalid server response!"));
        QCOMPARE(m_form->statusText(), QString());
    }

    void transcriptIsTrimmed()
    {
        answerWith("\\n  Hello.  \\n");
        convert(m_speech);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("Hello."));
    }

    void windowAnswersWhileTheRequestRuns()
    {
        answerWith("Slow.", 1500);
        int ticks = 0;
        bool busySeen = false;
        int uploadShown = -1;
        auto *progress = m_form->findChild<QProgressBar *>(QStringLiteral("UploadProgress"));
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (progress->isVisible())
                uploadShown = std::max(uploadShown, progress->value());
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
        QVERIFY(ticks > 5);
        QVERIFY(busySeen);
        QCOMPARE(uploadShown, 100); // the whole file went up before the answer came
        QCOMPARE(m_fake.requestCount(), 1);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QStringLiteral("Slow."));
        QVERIFY(m_form->ToolButton5->isVisible());
        QVERIFY(!m_form->ToolButton6->isVisible());
    }

    void stopEndsTheJobAtOnce()
    {
        answerWith("Too late.", 60'000);
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (m_fake.requestCount() > 0)
                m_form->ToolButton6->click();
        });
        stopper.start(20);
        convert(m_video);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoOpenAI->toPlainText(), QString());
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
            if (m_fake.requestCount() > 0)
                m_form->close();
        });
        closer.start(20);
        convert(m_speech);
        QVERIFY(!m_form->isVisible());
        QVERIFY(!m_form->isJobRunning());
        QCOMPARE(m_boxes->count(), 0);
    }
};

QTEST_MAIN(OpenAIJobTest)
#include "tst_openaijob.moc"
