/*
 * Runs the window's Azure transcription job from start to end against an in-process fake of the
 * speech service. Each case then checks the result box, the status text, the recorded message
 * boxes and the requests the fake received. The media files are made once in initTestCase and
 * shared by all cases. Each case gets a fresh window in init, with its own data and config
 * folders, HTTP routed to the fake, and the Azure page filled with region eastus and the fake's
 * key. cleanup destroys these in reverse order and drops any loaded language. convert fills the
 * file box, triggers the action and polls until the job reports it is no longer running, so every
 * check after it sees a finished job. Some cases put a script named ffmpeg first on PATH to
 * control how conversion behaves.
 */
#include "app/appform.h"
#include "localisation/translation.h"
#include "support/azurefake.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/mediamaker.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"
#include "support/wavbytes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {

// The expected text of the credentials box, with \r as the line separator, exactly as the window
// builds it.
const QString Credentials =
    QStringLiteral("Please enter your credentials for Microsoft Azure.\r\r(300 minutes per month is free)");

// Makes the fake refuse a request with the given HTTP status. The expected box texts in the cases
// that use it hold only the status line, so this body never shows.
FakeReply withStatus(int status)
{
    return FakeReply::text(status, "upstream trouble");
}

} // namespace

class AzureJobTest : public QObject
{
    Q_OBJECT

private:
    // Holds the shared input media for the whole run; it is deleted only when the test object
    // goes.
    QTemporaryDir m_media;
    QString m_talk;      // TALK.WAV: 16 kHz mono, as the service takes it
    QString m_stereo;    // speech.wav: 44.1 kHz stereo
    QString m_mp3;       // speech.mp3
    QString m_lecture;   // lecture.flac: 130 s, 44.1 kHz stereo
    QString m_lecture16; // lecture.wav: 130 s, 16 kHz mono
    // Reset in init so that queued answers and recorded requests never carry over from one case to
    // the next.
    AzureFake m_fake;
    // These are held by pointer so that init can build fresh ones for each case and cleanup can
    // destroy them in a chosen order.
    std::unique_ptr<QTemporaryDir> m_dataFolder;
    std::unique_ptr<QTemporaryDir> m_configFolder;
    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<MessageBoxRecorder> m_boxes;

    // Starts the job and waits until it has ended, its last box answered.
    void convert(const QString &file)
    {
        m_form->Edit4->setText(file);
        m_form->Translate1->trigger();
        // The 120 s limit leaves room for the 130 s lecture files, which are converted and cut
        // into pieces before anything is sent.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isJobRunning(), 120'000);
    }

    // Temporary WAVs and piece folders of the job.
    QStringList temporaryEntries() const
    {
        // QStringList::filter matches a substring, case-sensitively, so any file or folder whose
        // name contains "temp" counts. The cases expect an empty list to show that the job removed
        // its leftovers, whatever its outcome.
        return QDir(m_dataFolder->path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
            .filter(QStringLiteral("temp"));
    }

    bool windowIsIdle() const
    {
        // This is the state the window returns to after every ending: button 5 shown, the stop
        // button 6 hidden, the action enabled again and no override cursor left.
        return m_form->ToolButton5->isVisible() && !m_form->ToolButton6->isVisible() &&
               m_form->Translate1->isEnabled() && !QGuiApplication::overrideCursor();
    }

    // Titles the lookup translates show translated; fixed ones do not.
    static void loadTranslation()
    {
        // Loads a language table that holds only the WARNING and ERROR entries. Cases that call
        // this then compare box titles with the right-hand sides of these entries, or with the
        // untranslated word where the title is fixed.
        SetLoadedLanguage(QStringLiteral("Turkish.lang.txt"),
                          {QStringLiteral("{WARNING}UYARI"), QStringLiteral("{ERROR}HATA")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Windows are destroyed in every cleanup; without this, closing the last one could quit
        // the application between cases.
        QApplication::setQuitOnLastWindowClosed(false);
        // TALK.WAV is already 16 kHz mono, so the job can send it unconverted. The two 130 s
        // lectures are long enough to force cutting into pieces.
        m_talk = WritePcmWav(m_media.path(), QStringLiteral("TALK.WAV"), 16000, 1, 2.0);
        m_stereo = MakeMedia(m_media.path(), QStringLiteral("speech.wav"), 2.0, false);
        m_mp3 = MakeMedia(m_media.path(), QStringLiteral("speech.mp3"), 2.0, false);
        m_lecture = MakeMedia(m_media.path(), QStringLiteral("lecture.flac"), 130.0, false);
        m_lecture16 = WritePcmWav(m_media.path(), QStringLiteral("lecture.wav"), 16000, 1, 130.0);
        // An empty path means that making that media file failed, and every later case would be
        // meaningless.
        QVERIFY(!m_talk.isEmpty() && !m_stereo.isEmpty() && !m_mp3.isEmpty() && !m_lecture.isEmpty() &&
                !m_lecture16.isEmpty());
    }

    void init()
    {
        m_fake.reset();
        m_dataFolder = std::make_unique<QTemporaryDir>();
        m_configFolder = std::make_unique<QTemporaryDir>();
        m_form = OpenTestWindow(m_dataFolder->path(), m_configFolder->path());
        m_form->setHttpClientOptions(m_fake.clientOptions());
        m_form->PageControl2->setCurrentIndex(TAppForm::PageAzure);
        m_form->Edit5->setText(QStringLiteral("eastus"));
        m_form->Edit6->setText(QString::fromLatin1(AzureFake::Key));
        // Seeding the result box lets each case tell whether the job cleared it, replaced it or
        // left it alone.
        m_form->MemoAzure->setPlainText(QStringLiteral("old text"));
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    void cleanup()
    {
        // Clears the language so that the next case sees untranslated titles unless it loads the
        // table itself.
        SetLoadedLanguage(QString(), {});
        // The recorder goes first, then the window, then the folders the window was opened on.
        m_boxes.reset();
        m_form.reset();
        m_dataFolder.reset();
        m_configFolder.reset();
    }

    void readyWavGoesAsItIsAndItsTextUntrimmed()
    {
        // The blanks around the text make any trimming visible in the result box.
        m_fake.queueAnswers({AzureFake::recognized("  Hello there.  ")});
        // Only the code before the first space of the item reaches the query, as
        // language=zh-CN-sichuan.
        m_form->ComboBox2->setCurrentText(
            QStringLiteral("zh-CN-sichuan Chinese (Southwestern Mandarin, Simplified)"));
        // A snapshot of the converter log. If it is unchanged after the job, no conversion ran.
        const QString log = m_form->MemoCMD->toPlainText();
        convert(m_talk);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("  Hello there.  "));
        QCOMPARE(m_form->statusText(), QStringLiteral("Finished"));
        QVERIFY(windowIsIdle());
        QCOMPARE(m_form->MemoCMD->toPlainText(), log); // the converter never ran
        const FakeRequest sent = m_fake.recognitionRequests().constLast();
        QVERIFY(sent.target.endsWith("?language=zh-CN-sichuan"));
        // The body must be byte-identical to the file, which shows that no header was rewritten.
        QCOMPARE(sent.body, ReadFileBytes(m_talk));
        QCOMPARE(temporaryEntries(), QStringList());
    }

    void otherAudioIsConvertedFirst_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("44.1 kHz stereo WAV") << QStringLiteral("speech.wav");
        QTest::newRow("MP3") << QStringLiteral("speech.mp3");
    }

    void otherAudioIsConvertedFirst()
    {
        QFETCH(QString, file);
        // No answer is queued here, so the text "Recognized." expected below comes from the fake's
        // default answer.
        convert(m_media.filePath(file));
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("Recognized."));
        // Parses the header of the uploaded body. It must be 16 kHz mono and last within 0.05 s of
        // the 2.0 s source.
        const std::optional<WavHeader> sent = ParseWav(m_fake.recognitionRequests().constLast().body);
        QVERIFY(sent);
        QCOMPARE(sent->channels, 1);
        QCOMPARE(sent->sampleRate, 16000);
        QVERIFY(qAbs(sent->seconds() - 2.0) < 0.05);
        QCOMPARE(m_form->statusText(), QStringLiteral("Finished"));
        QCOMPARE(temporaryEntries(), QStringList());
    }

    void longAudioGoesInPiecesJoinedBySpaces()
    {
        m_fake.queueAnswers(
            {AzureFake::recognized("One."), AzureFake::recognized("Two."), AzureFake::recognized("Three.")});
        bool cuttingSeen = false;
        QTimer watcher;
        // A zero-interval timer runs on every event-loop pass. This catches the short-lived
        // cutting status while the stop button is shown.
        connect(&watcher, &QTimer::timeout, this, [&] {
            cuttingSeen = cuttingSeen ||
                          (m_form->statusText() == QStringLiteral("Cutting lecture.flac into pieces...") &&
                           m_form->ToolButton6->isVisible());
        });
        watcher.start(0);
        convert(m_lecture);
        QVERIFY(cuttingSeen);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("One. Two. Three."));
        QCOMPARE(m_form->statusText(), QStringLiteral("Finished"));
        // A single token is fetched and reused for all three pieces.
        QCOMPARE(m_fake.tokenRequests().size(), 1);
        QCOMPARE(m_fake.recognitionRequests().size(), 3); // each one the fake took as at most 60 s
        QVERIFY(windowIsIdle());
        QCOMPARE(temporaryEntries(), QStringList());
    }

    // The second of three pieces gets a 503. The box names its span, 0:55 to 1:50, the result
    // keeps only "One.", and the queued "Never." is never requested, so only two requests are
    // made.
    void aFailingMiddlePieceKeepsTheTextBefore()
    {
        m_fake.queueAnswers(
            {AzureFake::recognized("One."), withStatus(503), AzureFake::recognized("Never.")});
        convert(m_lecture16);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("One."));
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(
            m_boxes->last().text,
            QStringLiteral("Piece 2 of 3 (0:55 to 1:50) could not be recognized:\rHTTP/1.1 503 Service "
                           "Unavailable\r\rThe result box holds the text of the pieces before it; the pieces "
                           "after it were not sent."));
        QCOMPARE(m_boxes->last().title, QStringLiteral("ERROR"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        // After an error the status is left empty rather than "Finished".
        QCOMPARE(m_form->statusText(), QString());
        QCOMPARE(m_fake.recognitionRequests().size(), 2);
        QVERIFY(windowIsIdle());
        QCOMPARE(temporaryEntries(), QStringList());
    }

    void missingCredentialsFocusTheKeyBox_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("key");
        // Both a missing region and a key made only of blanks count as missing credentials.
        QTest::newRow("no region") << ""
                                   << "az-key";
        QTest::newRow("blank key") << "eastus"
                                   << " \t ";
    }

    void missingCredentialsFocusTheKeyBox()
    {
        QFETCH(QString, region);
        QFETCH(QString, key);
        // The window must be active, or hasFocus below could never become true.
        QApplication::setActiveWindow(m_form.get());
        m_form->Edit5->setText(region);
        m_form->Edit6->setText(key);
        convert(m_talk);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, Credentials);
        QCOMPARE(m_boxes->last().title, QStringLiteral("CREDENTIALS"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Information);
        QVERIFY(m_form->Settings1->isChecked());
        // Polled because focus moves only after the box has been answered.
        QTRY_VERIFY(m_form->Edit6->hasFocus());
        // Nothing at all is sent, not even the token request.
        QCOMPARE(m_fake.requestCount(), 0);
    }

    // The region names the host the key goes to: one that could name another is refused before
    // anything is converted or sent.
    void aRegionThatIsNoHostLabelIsRefused()
    {
        // The slash and the question mark keep this from being a single host label, so the job
        // refuses it.
        QApplication::setActiveWindow(m_form.get());
        m_form->Edit5->setText(QStringLiteral("evil.example/x?"));
        const QString log = m_form->MemoCMD->toPlainText();
        convert(m_mp3);
        QCOMPARE(m_boxes->count(), 1);
        QVERIFY2(m_boxes->last().text.startsWith(QStringLiteral("The API region must be a single name")),
                 qPrintable(m_boxes->last().text));
        QCOMPARE(m_boxes->last().title, QStringLiteral("WARNING"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QTRY_VERIFY(m_form->Edit5->hasFocus());
        QCOMPARE(m_fake.requestCount(), 0);
        // An unchanged log shows that the MP3 was never converted.
        QCOMPARE(m_form->MemoCMD->toPlainText(), log);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("old text"));
    }

    void missingFileIsNotFound()
    {
        // This file is never created, so the existence check fails before any request.
        convert(m_media.filePath(QStringLiteral("gone.mp3")));
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("File not found!"));
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void answersWithoutDisplayTextAreShownUnderAFixedTitle_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<FakeReply>("answer");
        QTest::addColumn<QString>("shown");
        const FakeReply silence = AzureFake::silence("InitialSilenceTimeout");
        // For a silence answer the box shows the raw reply body as its whole text.
        QTest::newRow("silence") << "az-key" << silence << QString::fromUtf8(silence.body);
        QTest::newRow("refusal") << "az-key" << FakeReply::text(400, "Unsupported audio format.")
                                 << "Unsupported audio format.";
        // With a wrong key the fake answers with its Unauthorized body, whatever answer is queued.
        QTest::newRow("wrong key") << "not-the-key" << AzureFake::recognized("Never.")
                                   << QString::fromUtf8(AzureFake::Unauthorized);
        // An empty body and a body of blanks both give the generic invalid-response text.
        QTest::newRow("empty") << "az-key" << FakeReply::text(200, "") << "Invalid server response!";
        QTest::newRow("blank") << "az-key" << FakeReply::text(200, " \r\n\t ") << "Invalid server response!";
    }

    void answersWithoutDisplayTextAreShownUnderAFixedTitle()
    {
        QFETCH(QString, key);
        QFETCH(FakeReply, answer);
        QFETCH(QString, shown);
        loadTranslation();
        m_form->Edit6->setText(key);
        m_fake.queueAnswers({answer});
        convert(m_talk);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, shown);
        // WARNING stays untranslated even with the table loaded; this title is fixed.
        QCOMPARE(m_boxes->last().title, QStringLiteral("WARNING"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QString());
        QVERIFY(windowIsIdle());
    }

    void errorsShowUnderTheLookedUpTitle_data()
    {
        QTest::addColumn<bool>("inToken");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("shown"); // exact, or its start when it ends with ": "
        QTest::newRow("token 500") << true << withStatus(500) << "HTTP/1.1 500 Internal Server Error";
        // The part after the prefix comes from the network error and varies, so only the prefix is
        // checked.
        QTest::newRow("token dropped") << true << AzureFake::dropped() << "REST request failed: ";
        QTest::newRow("recognition 503") << false << withStatus(503) << "HTTP/1.1 503 Service Unavailable";
        QTest::newRow("recognition dropped") << false << AzureFake::dropped() << "REST request failed: ";
    }

    void errorsShowUnderTheLookedUpTitle()
    {
        QFETCH(bool, inToken);
        QFETCH(FakeReply, reply);
        QFETCH(QString, shown);
        loadTranslation();
        // A failing token request means recognition is never reached, which is why zero
        // recognition requests are expected below.
        if (inToken)
            m_fake.setTokenReply(reply);
        else
            m_fake.queueAnswers({reply});
        convert(m_talk);
        QCOMPARE(m_boxes->count(), 1);
        if (shown.endsWith(QLatin1String(": ")))
            QVERIFY2(m_boxes->last().text.startsWith(shown), qPrintable(m_boxes->last().text));
        else
            QCOMPARE(m_boxes->last().text, shown);
        // The ERROR title is looked up, so with the table loaded it shows as HATA.
        QCOMPARE(m_boxes->last().title, QStringLiteral("HATA"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        QCOMPARE(m_fake.recognitionRequests().size(), inToken ? 0 : 1);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QString());
        QCOMPARE(m_form->statusText(), QString());
        QVERIFY(windowIsIdle());
    }

    // The converter ran without a complaint, yet what it made is no WAV the service takes.
    void fileMustBeWav()
    {
        QTemporaryDir tools;
        // This script walks its arguments to the last one, the output path, writes plain text
        // there and exits with success. The converter therefore reports no failure, but its output
        // is not a WAV.
        QVERIFY(WriteExecutableFile(tools.filePath(QStringLiteral("ffmpeg")),
                                    "#!/bin/sh\nfor last; do :; done\necho 'not a wave' > \"$last\"\n"));
        // For the lifetime of this object, PATH holds only the tools folder, so the job finds the
        // script instead of the real converter.
        ScopedEnvironment path("PATH", tools.path());
        loadTranslation();
        convert(m_mp3);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("File must be WAV!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("UYARI"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QCOMPARE(m_fake.requestCount(), 0);
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("old text"));
        QVERIFY(windowIsIdle());
        QCOMPARE(temporaryEntries(), QStringList());
    }

    void aFailedConversionSaysWhy()
    {
        const QString notes = m_media.filePath(QStringLiteral("notes.mp3"));
        // A text file with an .mp3 name makes the real converter fail. The box must give the
        // prefix followed by some reason.
        QVERIFY(WriteFileBytes(notes, "A shopping list, not a song.\n"));
        convert(notes);
        QCOMPARE(m_boxes->count(), 1);
        const QString prefix = QStringLiteral("notes.mp3 could not be converted: ");
        QVERIFY2(m_boxes->last().text.startsWith(prefix) && m_boxes->last().text.size() > prefix.size(),
                 qPrintable(m_boxes->last().text));
        QCOMPARE(m_boxes->last().title, QStringLiteral("ERROR"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        QCOMPARE(m_form->statusText(), QString());
        QCOMPARE(m_form->MemoAzure->toPlainText(), QStringLiteral("old text"));
        QCOMPARE(m_fake.requestCount(), 0);
        QVERIFY(windowIsIdle());
    }

    void stopEndsTheJob_data()
    {
        QTest::addColumn<bool>("whileCutting");
        QTest::addColumn<QString>("resultBox");
        // Stopping during recognition leaves the result box empty. Stopping while cutting leaves
        // the seeded text untouched.
        QTest::newRow("while recognizing") << false << "";
        QTest::newRow("while cutting") << true << "old text";
    }

    void stopEndsTheJob()
    {
        QFETCH(bool, whileCutting);
        QFETCH(QString, resultBox);
        // The real converter, made to read its source no faster than it plays.
        QTemporaryDir tools;
        // findExecutable runs before PATH is replaced below, so it finds the real converter. The
        // -re flag makes it read the 130 s lecture at playback speed, so cutting lasts long enough
        // to click Stop.
        QVERIFY(WriteExecutableFile(tools.filePath(QStringLiteral("ffmpeg")),
                                    "#!/bin/sh\nexec " +
                                        QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toUtf8() +
                                        " -re \"$@\"\n"));
        ScopedEnvironment path("PATH", tools.path());
        FakeReply slow = AzureFake::recognized("Too late.");
        // The 60 s delay keeps the answer from arriving before Stop is clicked.
        slow.delayMs = 60'000;
        m_fake.queueAnswers({slow});
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, this, [&] {
            const bool cutting = m_form->statusText().startsWith(QStringLiteral("Cutting"));
            // Clicks Stop once the cutting status shows, or once a recognition request has reached
            // the fake, depending on the row.
            if (whileCutting ? cutting : !m_fake.recognitionRequests().isEmpty())
                m_form->ToolButton6->click();
        });
        stopper.start(20);
        convert(whileCutting ? m_lecture16 : m_talk);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->statusText(), QStringLiteral("Stopped"));
        QCOMPARE(m_form->MemoAzure->toPlainText(), resultBox);
        if (whileCutting)
            QCOMPARE(m_fake.requestCount(), 0);
        QVERIFY(windowIsIdle());
        QCOMPARE(temporaryEntries(), QStringList());
    }
};

QTEST_MAIN(AzureJobTest)
#include "tst_azurejob.moc"
