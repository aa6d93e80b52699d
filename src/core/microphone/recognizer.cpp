/*
 * Recognition runs in three layers. DictationContext, on its owner's thread, opens the audio
 * source and has the engine made off-thread. A RecognitionWorker on a dedicated QThread receives
 * the source's samples through queued connections. The worker feeds each chunk to a LevelMeter and
 * to the engine, and re-emits their events as signals that DictationContext relays. The thread and
 * worker are created on the first start and reused afterwards; each start hands the worker a new
 * engine. LevelMeter cuts the sample stream into tenth-second windows and judges only clipping and
 * silence.
 */
#include "microphone/recognizer.h"

#include "jobs/jobcontrol.h"
#include "jobs/offthread.h"
#include "microphone/microphoneerror.h"

#include <QThread>
#include <cmath>

namespace {

constexpr int WindowsPerSecond = 10;
// Twenty consecutive all-zero windows, two seconds, before NoSignal is reported.
constexpr int SilentWindowsForNoSignal = 2 * WindowsPerSecond;
// One percent of a window's samples at or beyond ±32767 marks it TooLoud; at 16 kHz that is 16 of
// 1600.
constexpr double ClippedShareForTooLoud = 0.01;

} // namespace

QString InterferenceDescription(int code)
{
    static const char *const descriptions[] = {
        "none",
        "noise",
        "no signal",
        "too loud for discrete recognition",
        "too quiet for discrete recognition",
        "too fast for discrete recognition",
        "too slow",
    };
    // The table follows the Interference enum's order; a code outside it yields an empty string.
    return code >= 0 && code < int(std::size(descriptions)) ? QLatin1String(descriptions[code]) : QString();
}

// At 16 kHz a window is 1600 samples; the floor of 1 keeps a rate below 10, such as 0, from giving
// an empty window.
LevelMeter::LevelMeter(int sampleRate) : m_windowSamples(std::max(1, sampleRate / WindowsPerSecond))
{
    m_window.reserve(m_windowSamples);
}

int LevelMeter::LevelOf(std::span<const qint16> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const qint16 sample : samples)
        sum += double(sample) * sample;
    const double rms = std::sqrt(sum / double(samples.size()));
    // An RMS below 1 would give a very negative logarithm, or log10 of zero for all-zero samples,
    // so it is returned as 0 directly.
    if (rms < 1)
        return 0;
    // 60 dB of range: -60 dBFS and below shows nothing, full scale fills the meter.
    const double decibels = 20 * std::log10(rms / 32768.0);
    // Worked example: an RMS of 328 is about -40 dBFS, and (-40 + 60) × 100 / 60 rounds to 33; an
    // RMS of 32768 is 0 dBFS and gives 100.
    return std::clamp(int(std::lround((decibels + 60) * 100 / 60)), 0, 100);
}

void LevelMeter::add(std::span<const qint16> samples, const std::function<void(int)> &level,
                     const std::function<void(int)> &interference)
{
    // Samples collect in m_window across calls; a partial window waits for the next call instead
    // of being measured early.
    for (const qint16 sample : samples) {
        m_window.push_back(sample);
        if (int(m_window.size()) < m_windowSamples)
            continue;
        level(LevelOf(m_window));
        // Counts both +32767 and -32768 (and -32767) as clipped.
        const auto clipped = std::count_if(m_window.begin(), m_window.end(),
                                           [](qint16 s) { return s >= 32767 || s <= -32767; });
        const bool silent = std::all_of(m_window.begin(), m_window.end(), [](qint16 s) { return s == 0; });
        // Only unbroken runs count; any window with a nonzero sample resets the run.
        m_silentWindows = silent ? m_silentWindows + 1 : 0;
        int judged = None;
        // Clipping is checked first, so TooLoud takes precedence over NoSignal.
        if (double(clipped) / double(m_window.size()) >= ClippedShareForTooLoud)
            judged = TooLoud;
        else if (m_silentWindows >= SilentWindowsForNoSignal)
            judged = NoSignal;
        // Only a change is reported, so a return to None after trouble is reported once.
        if (judged != m_current) {
            m_current = judged;
            interference(judged);
        }
        m_window.clear();
    }
}

// Lives on the worker thread: feeds the engine and measures the level, reporting by signals.
class RecognitionWorker : public QObject, private SpeechEventSink
{
    Q_OBJECT

public:
    // Runs on the worker thread by way of invokeMethod. Each engine gets a fresh meter at its own
    // rate, and clearing m_streamStarted makes the next feed emit StartStream again.
    void takeEngine(std::shared_ptr<SpeechEngine> engine)
    {
        m_engine = std::move(engine);
        m_meter.emplace(m_engine->sampleRate());
        m_streamStarted = false;
    }

public Q_SLOTS:
    void feed(const QByteArray &pcm)
    {
        // Chunks that arrive before takeEngine has run are dropped.
        if (!m_engine)
            return;
        if (!m_streamStarted) {
            m_streamStarted = true;
            Q_EMIT StartStream();
        }
        // An odd trailing byte is carried over: 3001 bytes give 3000 usable, 1500 samples, and 1
        // byte is prepended to the next chunk.
        const QByteArray whole = m_carry + pcm;
        const qsizetype usable = whole.size() & ~qsizetype(1);
        m_carry = whole.mid(usable);
        // The span views whole, which lives until the end of this call, longer than both consumers
        // need it.
        const std::span<const qint16> samples(reinterpret_cast<const qint16 *>(whole.constData()),
                                              size_t(usable / 2));
        m_meter->add(
            samples, [this](int level) { Q_EMIT AudioLevel(level); },
            [this](int code) { Q_EMIT Interference(code); });
        // The engine's events come back through this worker's private sink overrides and leave as
        // signals.
        m_engine->process(samples, *this);
    }

    void finishStream()
    {
        // With no stream started nothing is finished, so EndStream is only emitted after a
        // matching StartStream.
        if (!m_engine || !m_streamStarted)
            return;
        m_engine->finish(*this);
        m_streamStarted = false;
        Q_EMIT EndStream();
    }

Q_SIGNALS:
    void StartStream();
    void EndStream();
    void SoundStart();
    void SoundEnd();
    void PhraseStart();
    void Hypothesis(const QString &text);
    void Recognition(const QString &text);
    void FalseRecognition();
    void Interference(int code);
    void AudioLevel(int level);

private:
    void soundStart() override { Q_EMIT SoundStart(); }
    void soundEnd() override { Q_EMIT SoundEnd(); }
    void phraseStart() override { Q_EMIT PhraseStart(); }
    void hypothesis(const QString &text) override { Q_EMIT Hypothesis(text); }
    void recognition(const QString &text) override { Q_EMIT Recognition(text); }
    void falseRecognition() override { Q_EMIT FalseRecognition(); }

    std::shared_ptr<SpeechEngine> m_engine;
    std::optional<LevelMeter> m_meter;
    QByteArray m_carry;
    bool m_streamStarted = false;
};

DictationContext::DictationContext(SpeechEngineFactory makeEngine, AudioSourceFactory openInput,
                                   QObject *parent)
    : QObject(parent), m_makeEngine(std::move(makeEngine)), m_openInput(std::move(openInput)),
      m_loadControl(new JobControl(this))
{
}

DictationContext::~DictationContext()
{
    // Set first so a start waiting on the engine sees it when its wait ends.
    m_closing = true;
    // A start still loading its engine ends here, before anything it would touch goes.
    if (m_loading)
        m_loadControl->finishNow();
    // Releasing the source first ends its connections, so no more samples are queued for the
    // worker.
    m_source.reset();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        // The worker was moved to the thread without a parent, so it is deleted by hand, and only
        // after the thread has stopped running it.
        delete m_worker;
    }
}

QCoro::Task<> DictationContext::start()
{
    // A second start while listening or still loading does nothing.
    if (m_source || m_loading)
        co_return;
    // Every engine takes 16 kHz; one that does not gets its own rate below.
    std::unique_ptr<AudioSource> source = m_openInput(PcmFormat{16000, 1});
    source->check();
    m_loading = true;
    std::shared_ptr<SpeechEngine> engine;
    {
        JobControl::Scope scope(*m_loadControl);
        // The factory is copied so the off-thread lambda does not capture this.
        SpeechEngineFactory make = m_makeEngine;
        OffThread<std::shared_ptr<SpeechEngine>> loading(
            *m_loadControl, [make] { return std::shared_ptr<SpeechEngine>(make()); });
        try {
            engine = co_await loading;
        } catch (...) {
            // Clearing the flag on failure lets a later start try again.
            m_loading = false;
            throw;
        }
    }
    m_loading = false;
    // Checked after the wait, since the context may have begun closing while the engine was made.
    if (m_closing)
        throw MicrophoneError(MicrophoneCode::Failed,
                              QStringLiteral("Dictation was closed while it started"));

    // The source opened for the check is replaced before being started when the engine wants
    // another rate.
    if (engine->sampleRate() != 16000)
        source = m_openInput(PcmFormat{engine->sampleRate(), 1});
    source->start(); // throws when there is nothing to listen to

    // The thread and worker are made once and reused by every later start.
    if (!m_thread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("Recognition"));
        m_worker = new RecognitionWorker;
        m_worker->moveToThread(m_thread);
        connect(m_worker, &RecognitionWorker::StartStream, this, &DictationContext::StartStream);
        connect(m_worker, &RecognitionWorker::EndStream, this, &DictationContext::EndStream);
        connect(m_worker, &RecognitionWorker::SoundStart, this, &DictationContext::SoundStart);
        connect(m_worker, &RecognitionWorker::SoundEnd, this, &DictationContext::SoundEnd);
        connect(m_worker, &RecognitionWorker::PhraseStart, this, &DictationContext::PhraseStart);
        connect(m_worker, &RecognitionWorker::Hypothesis, this, &DictationContext::Hypothesis);
        connect(m_worker, &RecognitionWorker::Recognition, this, &DictationContext::Recognition);
        connect(m_worker, &RecognitionWorker::FalseRecognition, this, &DictationContext::FalseRecognition);
        connect(m_worker, &RecognitionWorker::Interference, this, &DictationContext::Interference);
        connect(m_worker, &RecognitionWorker::AudioLevel, this, &DictationContext::AudioLevel);
        m_thread->start();
    }
    // Queued to the worker's thread, so takeEngine runs there.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, engine] { worker->takeEngine(engine); });
    connect(source.get(), &AudioSource::samples, m_worker, &RecognitionWorker::feed);
    // The source's end finishes the engine's stream, which closes any open phrase and emits
    // EndStream.
    connect(source.get(), &AudioSource::ended, m_worker, &RecognitionWorker::finishStream);
    // A non-null m_source is what isListening reports and what blocks a second start.
    m_source = std::move(source);
}

#include "recognizer.moc"
