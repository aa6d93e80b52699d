#include "app/appform.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/microphonefeeder.h"
#include "support/speechmaker.h"
#include "support/testfiles.h"
#include "support/wavbytes.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const char *const AudioFileBoxes[] = {"Edit3", "Edit4", "Edit7", "Edit10"};

} // namespace

// Some functions need the sound server of with-pulseaudio.sh (see tests/CMakeLists.txt); the
// others run without one.
class RecordingTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_exeFolder;
    QTemporaryDir m_configFolder;
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_desktop;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<TAppForm> m_form;

    QStringList audioFileBoxTexts() const
    {
        QStringList texts;
        for (const char *name : AudioFileBoxes)
            texts.append(m_form->findChild<QLineEdit *>(QLatin1String(name))->text());
        return texts;
    }

    void verifyIdle() const
    {
        QCOMPARE(m_form->ToolButton4->property("ImageIndex").toInt(), 56);
        QCOMPARE(m_form->ToolButton4->text(), u"Record"_s);
        QCOMPARE(m_form->ToolButton4->toolTip(), u"Record"_s);
        QVERIFY(!m_form->findChild<QLabel *>(u"RecordingTime"_s)->isVisible());
    }

    // Records for about `seconds` while the microphone says `samples`; the wall time recorded.
    double record(MicrophoneFeeder &microphone, const QByteArray &samples, double seconds)
    {
        QElapsedTimer clock;
        m_form->ToolButton4->click();
        clock.start();
        microphone.say(samples);
        QTest::qWait(int(seconds * 1000));
        m_form->ToolButton4->click();
        return double(clock.elapsed()) / 1000;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // A desktop that does not exist yet: the first recording makes it.
        m_desktop = m_home->filePath(u"Desktop"_s);
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_form = OpenTestWindow(m_exeFolder.path(), m_configFolder.path());
        m_form->setMicrophoneOptions({.desktopFolder = m_desktop, .modelFolder = {}});
    }

    void cleanup()
    {
        m_form.reset();
        m_boxes.reset();
    }

    // --- without a sound server

    // Said at Record, not only when Stop finds nothing; no file is left behind.
    void noSoundServerIsSaidAtRecord()
    {
        m_form->Edit3->setText(u"earlier.mp3"_s);
        m_form->ToolButton4->click();
        QCOMPARE(m_boxes->count(), 1);
        const MessageDialogRequest &box = m_boxes->last();
        QVERIFY2(box.text.startsWith(u"Something went wrong! Please check microphone device.\r\r"_s),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(u"80045009"_s));
        QCOMPARE(box.title, u"ERROR"_s);
        QCOMPARE(box.kind, DialogKind::Error);
        verifyIdle();
        QCOMPARE(m_form->Edit3->text(), u"earlier.mp3"_s);
        QCOMPARE(QDir(m_desktop).entryList(QDir::Files), QStringList());
    }

    // --- with a sound server whose microphone is a pipe

    // Speech through the microphone makes a 44.1 kHz stereo WAV on the desktop as long as the
    // recording, offered to the four cloud tabs; the next ones are numbered, the earlier kept.
    void recordingsGoToTheDesktopNumbered()
    {
        const QByteArray speech = SpeechSamples(u"Hello world. This is a test of continuous dictation."_s);
        QVERIFY(!speech.isEmpty());
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());

        m_form->ToolButton4->click();
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->ToolButton4->property("ImageIndex").toInt(), 55);
        QCOMPARE(m_form->ToolButton4->text(), u"Stop"_s);
        QCOMPARE(m_form->ToolButton4->toolTip(), u"Stop"_s);
        auto *time = m_form->findChild<QLabel *>(u"RecordingTime"_s);
        QVERIFY(time->isVisible());
        QElapsedTimer clock;
        clock.start();
        microphone.say(speech);
        QTRY_COMPARE_WITH_TIMEOUT(time->text(), u"Recording 0:02"_s, 5000);
        QTest::qWait(2000);
        m_form->ToolButton4->click();
        const double seconds = double(clock.elapsed()) / 1000;

        const QString first = QDir(m_desktop).filePath(u"MyRecord.wav"_s);
        QCOMPARE(m_boxes->count(), 0);
        verifyIdle();
        QCOMPARE(audioFileBoxTexts(), QStringList(4, first));
        const QByteArray firstBytes = ReadFileBytes(first);
        const std::optional<WavHeader> wav = ParseWav(firstBytes);
        QVERIFY(wav);
        QCOMPARE(wav->formatTag, 1);
        QCOMPARE(wav->sampleRate, 44100);
        QCOMPARE(wav->channels, 2);
        QCOMPARE(wav->bitsPerSample, 16);
        QVERIFY2(std::abs(wav->seconds() - seconds) < 0.4,
                 qPrintable(u"%1 s recorded in %2 s"_s.arg(wav->seconds()).arg(seconds)));
        // Not silence: the speech is in it.
        const auto *samples = reinterpret_cast<const qint16 *>(wav->sound.constData());
        const qsizetype count = wav->sound.size() / 2;
        QVERIFY(std::any_of(samples, samples + count, [](qint16 s) { return std::abs(s) > 3000; }));

        for (const QString &name : {u"MyRecord (2).wav"_s, u"MyRecord (3).wav"_s}) {
            record(microphone, speech.left(16000 * 2 * 2), 1.5);
            QCOMPARE(m_boxes->count(), 0);
            const QString path = QDir(m_desktop).filePath(name);
            QCOMPARE(m_form->Edit7->text(), path);
            QVERIFY(ParseWav(ReadFileBytes(path)));
        }
        QCOMPARE(ReadFileBytes(first), firstBytes);
    }

    // Record and at once Stop: a file of a header and hardly any sound is no recording.
    void aRecordingTooShortIsSaid()
    {
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        m_form->Edit3->setText(u"earlier.mp3"_s);
        m_form->Record1->trigger();
        m_form->Record1->trigger();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, u"Something went wrong! Please check microphone device."_s);
        QCOMPARE(m_boxes->last().title, u"ERROR"_s);
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        QCOMPARE(m_form->Edit3->text(), u"earlier.mp3"_s);
        verifyIdle();
        // The file itself stays.
        QVERIFY(QFileInfo::exists(QDir(m_desktop).filePath(u"MyRecord.wav"_s)));
    }

    // Closing the window while recording keeps the recording, complete.
    void closingWhileRecordingSavesIt()
    {
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        m_form->Record1->trigger();
        QElapsedTimer clock;
        clock.start();
        microphone.say(SpeechSamples(u"Hello world."_s));
        QTest::qWait(1500);
        m_form->close();
        const double seconds = double(clock.elapsed()) / 1000;
        m_form.reset();
        QCOMPARE(m_boxes->count(), 0);
        const std::optional<WavHeader> wav =
            ParseWav(ReadFileBytes(QDir(m_desktop).filePath(u"MyRecord.wav"_s)));
        QVERIFY(wav);
        QVERIFY2(std::abs(wav->seconds() - seconds) < 0.4,
                 qPrintable(u"%1 s recorded in %2 s"_s.arg(wav->seconds()).arg(seconds)));
    }

    // On the dictation tab the button is hidden, but the menu command records and the hidden
    // button follows.
    void theMenuRecordsOnTheDictationTab()
    {
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation);
        QVERIFY(!m_form->ToolButton4->isVisible());
        m_form->Record1->trigger();
        QCOMPARE(m_form->ToolButton4->property("ImageIndex").toInt(), 55);
        QTest::qWait(1000);
        m_form->Record1->trigger();
        verifyIdle();
        QCOMPARE(m_form->Edit10->text(), QDir(m_desktop).filePath(u"MyRecord.wav"_s));
    }
};

QTEST_MAIN(RecordingTest)
#include "tst_recording.moc"
