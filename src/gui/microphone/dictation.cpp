// The dictation tab: the start sequence and the recognizer's events.
#include "app/appform.h"
#include "dialogs/messagedialog.h"
#include "microphone/microphoneerror.h"
#include "microphone/recognizer.h"
#include "microphone/speechengines.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace {

// The prefix a failure's code picks, searched in this order.
QString FailurePrefix(const QString &failureText)
{
    // A failure text holding one of these codes gets the matching sentence and two carriage
    // returns in front of it. The first match in this order wins, and a text holding none gets no
    // prefix.
    const std::pair<const char *, const char *> prefixes[] = {
        {"80045077", "No recognizer is installed."},
        {"80045078", "No audio device is installed."},
        {"80045009", "There is no wave driver installed."},
    };
    for (const auto &[code, prefix] : prefixes) {
        if (failureText.contains(QLatin1String(code)))
            return QLatin1String(prefix) + QStringLiteral("\r\r");
    }
    return {};
}

} // namespace

void TAppForm::buildDictation()
{
    // Interference is shown beside the meter, which the recognizer's events otherwise leave unsaid.
    auto *meterLayout = static_cast<QVBoxLayout *>(m_dictation.meterGroup->layout());
    // The meter leaves the group's vertical layout for a new horizontal row, with stretch factor 1
    // so it takes the spare width while the label keeps its own size.
    meterLayout->removeWidget(VUMeter);
    auto *row = new QHBoxLayout;
    row->addWidget(VUMeter, 1);
    m_interference = new QLabel;
    m_interference->setObjectName(QStringLiteral("InterferenceLabel"));
    m_interference->setAccessibleName(QStringLiteral("Microphone signal"));
    // Plain text, so a description is never read as markup.
    m_interference->setTextFormat(Qt::PlainText);
    row->addWidget(m_interference);
    meterLayout->addLayout(row);
}

void TAppForm::dockDictationPanels(bool dictating)
{
    // Before and while starting, the picture fills the tab; once dictating, the text does.
    m_dictation.picturePanel->setVisible(!dictating);
    m_dictation.dictationPanel->setVisible(dictating);
    if (dictating) {
        // The fixed width is undone in the else branch by resetting both limits, so the picture
        // can again fill the tab.
        m_dictation.picturePanel->setFixedWidth(209);
    } else {
        m_dictation.picturePanel->setMinimumWidth(0);
        m_dictation.picturePanel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

QCoro::Task<> TAppForm::startDictation()
{
    // The starting flag stays set across the await below and is cleared only when the window is
    // not closing.
    m_dictationStarting = true;
    dockDictationPanels(false);
    // The context is made once and reused on later starts, so its signals are connected only once;
    // the lambda keeps the model folder chosen at that first start.
    if (!SpSharedRecoContext) {
        const QString models = m_microphoneOptions.modelFolder.isEmpty() ? PocketSphinxModelFolder()
                                                                         : m_microphoneOptions.modelFolder;
        SpSharedRecoContext =
            new DictationContext([models] { return MakePocketSphinxEngine(models); }, OpenMicrophone, this);
        SpSharedRecoContext->setObjectName(QStringLiteral("SpSharedRecoContext"));
        connect(SpSharedRecoContext, &DictationContext::PhraseStart, this,
                &TAppForm::SpSharedRecoContextPhraseStart);
        connect(SpSharedRecoContext, &DictationContext::Hypothesis, this,
                &TAppForm::SpSharedRecoContextHypothesis);
        connect(SpSharedRecoContext, &DictationContext::Recognition, this,
                &TAppForm::SpSharedRecoContextRecognition);
        connect(SpSharedRecoContext, &DictationContext::AudioLevel, this,
                &TAppForm::SpSharedRecoContextAudioLevel);
        connect(SpSharedRecoContext, &DictationContext::Interference, this,
                &TAppForm::SpSharedRecoContextInterference);
    }
    QString failure;
    try {
        // Only a MicrophoneError is caught here; its text becomes the failure shown below.
        co_await SpSharedRecoContext->start();
    } catch (const MicrophoneError &error) {
        failure = error.failureText();
    }
    if (m_closing) // the window is going: nothing more to show
        co_return;
    m_dictationStarting = false;
    if (!failure.isEmpty()) {
        // A failure text containing 80045078, for example, shows "No audio device is installed.",
        // then the two carriage returns, then the full text.
        ShowMessageBox(FailurePrefix(failure) + failure, QStringLiteral("ERROR"), DialogKind::Error);
        co_return;
    }
    // The panels switch to the text only after a successful start; after a failure the picture
    // stays.
    m_dictationStarted = true;
    dockDictationPanels(true);
}

void TAppForm::SpSharedRecoContextPhraseStart()
{
    // Each new phrase starts the hypothesis list afresh.
    lstHypotheses->clear();
}

void TAppForm::SpSharedRecoContextHypothesis(const QString &text)
{
    lstHypotheses->addItem(text);
    // Makes the newest hypothesis the current row.
    lstHypotheses->setCurrentRow(lstHypotheses->count() - 1);
}

void TAppForm::SpSharedRecoContextRecognition(const QString &text)
{
    MemoDictation->appendPlainText(text);
}

void TAppForm::SpSharedRecoContextAudioLevel(int level)
{
    VUMeter->setValue(level);
}

void TAppForm::SpSharedRecoContextInterference(int code)
{
    // LevelMeter::None empties the label; any other code shows its description.
    m_interference->setText(code == LevelMeter::None ? QString() : InterferenceDescription(code));
}
