#include "microphone/audiosource.h"

#include "media/wavformat.h"
#include "microphone/microphoneerror.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <pulse/context.h>
#include <pulse/mainloop.h>

namespace {

constexpr int PiecesPerSecond = 10;

// Whether a sound server answers, asked directly: Qt Multimedia lists no inputs either way.
bool SoundServerAnswers()
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Voxtrel");
    bool answered = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                answered = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (pa_mainloop_iterate(loop, 0, nullptr) < 0)
                break;
            QThread::msleep(5);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return answered;
}

} // namespace

void CheckAudioInput()
{
    if (!SoundServerAnswers())
        throw MicrophoneError(MicrophoneCode::NoAudioService, QStringLiteral("No sound server is running"));
    if (QMediaDevices::audioInputs().isEmpty())
        throw MicrophoneError(MicrophoneCode::NoAudioInput,
                              QStringLiteral("The sound server has no audio input device"));
}

MicrophoneSource::MicrophoneSource(const PcmFormat &format, QObject *parent)
    : AudioSource(parent), m_format(format)
{
}

MicrophoneSource::~MicrophoneSource()
{
    stop();
}

void MicrophoneSource::check()
{
    CheckAudioInput();
}

void MicrophoneSource::start()
{
    CheckAudioInput();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw MicrophoneError(MicrophoneCode::NoAudioInput,
                              QStringLiteral("There is no default audio input"));
    QAudioFormat format;
    format.setSampleRate(m_format.sampleRate);
    format.setChannelCount(m_format.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    m_audio = new QAudioSource(device, format, this);
    // Small pieces keep the meter lively and the end of a phrase close to when it was said.
    m_audio->setBufferSize(m_format.bytesPerSecond() / 20);
    m_stream = m_audio->start();
    if (!m_stream || m_audio->error() != QAudio::NoError) {
        delete m_audio;
        m_audio = nullptr;
        m_stream = nullptr;
        throw MicrophoneError(
            MicrophoneCode::NoAudioInput,
            QStringLiteral("The audio input \"%1\" could not be opened").arg(device.description()));
    }
    connect(m_stream, &QIODevice::readyRead, this, [this] {
        const QByteArray pcm = m_stream->readAll();
        if (!pcm.isEmpty())
            Q_EMIT samples(pcm);
    });
    connect(m_audio, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_audio->error() != QAudio::NoError)
            Q_EMIT failed(QStringLiteral("The audio input stopped"));
    });
}

void MicrophoneSource::stop()
{
    if (!m_audio)
        return;
    m_audio->disconnect(this);
    m_audio->stop();
    delete m_audio;
    m_audio = nullptr;
    m_stream = nullptr;
}

std::unique_ptr<AudioSource> OpenMicrophone(const PcmFormat &format)
{
    return std::make_unique<MicrophoneSource>(format);
}

FileAudioSource::FileAudioSource(const QString &path, Pace pace, QObject *parent)
    : AudioSource(parent), m_timer(new QTimer(this))
{
    const std::optional<WavFormat> wav = ReadWavFormat(path);
    QFile file(path);
    if (!wav || wav->formatTag != 1 || wav->bitsPerSample != 16 || wav->channels < 1 ||
        !file.open(QIODevice::ReadOnly) || !file.seek(wav->dataOffset))
        throw MicrophoneError(MicrophoneCode::Failed,
                              QStringLiteral("%1 is no 16-bit PCM WAV file").arg(path));
    m_format = {wav->sampleRate, wav->channels};
    m_sound = file.read(wav->dataBytes);
    m_timer->setInterval(pace == Pace::RealTime ? 1000 / PiecesPerSecond : 0);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &FileAudioSource::deliverNext);
}

void FileAudioSource::start()
{
    m_timer->start();
}

void FileAudioSource::stop()
{
    m_timer->stop();
}

void FileAudioSource::deliverNext()
{
    const qsizetype piece = m_format.bytesPerSecond() / PiecesPerSecond;
    if (m_position >= m_sound.size()) {
        m_timer->stop();
        Q_EMIT ended();
        return;
    }
    const QByteArray pcm = m_sound.mid(m_position, piece);
    m_position += pcm.size();
    Q_EMIT samples(pcm);
}
