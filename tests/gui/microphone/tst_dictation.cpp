#include "app/appform.h"
#include "support/gui/accessibilitycheck.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/microphonefeeder.h"
#include "support/speechmaker.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

// Some functions need the sound server of with-pulseaudio.sh (see tests/CMakeLists.txt for
// which runs where); the others run without one.
class DictationTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_exeFolder;
    QTemporaryDir m_configFolder;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<TAppForm> m_form;

    QWidget *panel(const char *name) const { return m_form->findChild<QWidget *>(QLatin1String(name)); }

    // Panel6 with the picture alone fills the tab: not started, or a failed attempt.
    void verifyPictureFillsTheTab() const
    {
        QVERIFY(panel("Panel6")->isVisible());
        QVERIFY(!panel("Panel9")->isVisible());
        QTRY_COMPARE(panel("Panel6")->width(), m_form->PageControl2->currentWidget()->width());
    }

    void chooseDictation() { m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation); }

    bool startDictating()
    {
        chooseDictation();
        if (!QTest::qWaitFor([this] { return m_form->DictationStarted() || m_boxes->count() > 0; }, 60000))
            qWarning("dictation neither started nor failed");
        if (m_boxes->count() > 0)
            qWarning() << "dictation failed to start:" << m_boxes->last().text;
        return m_form->DictationStarted();
    }

private Q_SLOTS:
    void init()
    {
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_form = OpenTestWindow(m_exeFolder.path(), m_configFolder.path());
    }

    void cleanup()
    {
        m_form.reset();
        m_boxes.reset();
    }

    // --- without a sound server

    // Every visit of the tab tries again, and says why it failed with the prefix of its code.
    void noSoundServerIsSaidOnEveryVisit()
    {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            chooseDictation();
            QCOMPARE(m_boxes->count(), attempt);
            const MessageDialogRequest &box = m_boxes->last();
            QVERIFY2(box.text.startsWith(u"There is no wave driver installed.\r\r"_s), qPrintable(box.text));
            QVERIFY(box.text.contains(u"80045009"_s));
            QCOMPARE(box.title, u"ERROR"_s);
            QCOMPARE(box.kind, DialogKind::Error);
            QCOMPARE(box.buttons, DialogButtons{DialogButton::OK});
            QVERIFY(!m_form->DictationStarted());
            verifyPictureFillsTheTab();
            m_form->PageControl2->setCurrentIndex(TAppForm::PageOpenAI);
        }
    }

    // --- with a sound server whose microphone is a pipe

    void aMissingModelIsNoRecognizer()
    {
        QTemporaryDir empty;
        m_form->setMicrophoneOptions({.desktopFolder = {}, .modelFolder = empty.path()});
        chooseDictation();
        QTRY_COMPARE(m_boxes->count(), 1);
        const QString text = m_boxes->last().text;
        QVERIFY2(text.startsWith(u"No recognizer is installed.\r\r"_s), qPrintable(text));
        QVERIFY(text.contains(u"80045077"_s));
        QVERIFY(!m_form->DictationStarted());
        verifyPictureFillsTheTab();
    }

    // Words said into the microphone end up on the tab: hypotheses while speaking, the phrase as
    // a line of its own, the meter moving; and on while another tab is shown.
    void spokenWordsAppearOnTheTab()
    {
        const QByteArray first = SpeechSamples(u"Hello world."_s);
        const QByteArray second = SpeechSamples(u"This is a test of continuous dictation."_s);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        QVERIFY(startDictating());
        QVERIFY(panel("Panel9")->isVisible());
        QVERIFY(!panel("Panel6")->isVisible());
        QCOMPARE(UnnamedControls(m_form.get()), QStringList());

        int loudest = 0;
        connect(m_form->VUMeter, &QProgressBar::valueChanged, this,
                [&](int v) { loudest = std::max(loudest, v); });
        int mostHypotheses = 0;
        bool newestSelected = true;
        connect(m_form->lstHypotheses->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            mostHypotheses = std::max(mostHypotheses, m_form->lstHypotheses->count());
            QTimer::singleShot(0, this, [&] {
                newestSelected = newestSelected &&
                                 (m_form->lstHypotheses->count() == 0 ||
                                  m_form->lstHypotheses->currentRow() == m_form->lstHypotheses->count() - 1);
            });
        });

        // Nobody speaks the moment the microphone opens: a second of the room comes first.
        const double opened = microphone.secondsPlayed();
        QTRY_VERIFY(microphone.secondsPlayed() >= opened + 1);
        microphone.say(first);
        QTRY_VERIFY2_WITH_TIMEOUT(m_form->MemoDictation->toPlainText().contains(u"hello world"_s),
                                  qPrintable(m_form->MemoDictation->toPlainText()), 30000);
        QVERIFY(mostHypotheses > 0);
        QVERIFY(newestSelected);
        QVERIFY2(loudest >= 40, qPrintable(QString::number(loudest)));
        // The last phrase's hypotheses stay until the next phrase starts.
        QVERIFY(m_form->lstHypotheses->count() > 0);

        // Meanwhile on another tab: the words are there on return, each phrase a line.
        m_form->PageControl2->setCurrentIndex(TAppForm::PageIBM);
        microphone.say(second);
        QTRY_VERIFY2_WITH_TIMEOUT(m_form->MemoDictation->toPlainText().contains(u"this is a test"_s),
                                  qPrintable(m_form->MemoDictation->toPlainText()), 30000);
        const QStringList lines = m_form->MemoDictation->toPlainText().split(u'\n');
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(u" | "_s)));
        QVERIFY(lines.first().contains(u"hello world"_s));

        // Back on the tab nothing starts again: the text is shown at once, and stays.
        const QString before = m_form->MemoDictation->toPlainText();
        chooseDictation();
        QVERIFY(panel("Panel9")->isVisible());
        QVERIFY(!panel("Panel6")->isVisible());
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(m_form->findChildren<QObject *>(u"SpSharedRecoContext"_s).size(), 1);
        QVERIFY(m_form->MemoDictation->toPlainText().startsWith(before));
    }

    // A dead input (pure zeros) is named beside the meter, and the name goes when sound is back.
    void aDeadInputIsShownBesideTheMeter()
    {
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        QVERIFY(startDictating());
        auto *label = m_form->findChild<QLabel *>(u"InterferenceLabel"_s);
        QVERIFY(label);
        microphone.setDeadQuiet(true);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), u"no signal"_s, 10000);
        microphone.setDeadQuiet(false);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString(), 5000);
    }

    // --- with a sound server that has no input at all

    void noInputDeviceIsSaid()
    {
        chooseDictation();
        QTRY_COMPARE(m_boxes->count(), 1);
        const QString text = m_boxes->last().text;
        QVERIFY2(text.startsWith(u"No audio device is installed.\r\r"_s), qPrintable(text));
        QVERIFY(text.contains(u"80045078"_s));
        verifyPictureFillsTheTab();
    }
};

QTEST_MAIN(DictationTest)
#include "tst_dictation.moc"
