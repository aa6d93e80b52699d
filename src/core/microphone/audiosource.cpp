/*
 * Serves a WAV file's sound as a timed stream. The constructor checks the header and loads all of
 * the sound data into memory, and each timer tick emits the next tenth of a second until the data
 * runs out.
 */
#include "microphone/audiosource.h"

#include "media/wavformat.h"
#include "microphone/microphoneerror.h"

#include <QFile>
#include <QTimer>

namespace {

constexpr int PiecesPerSecond = 10;

} // namespace

FileAudioSource::FileAudioSource(const QString &path, Pace pace, QObject *parent)
    : AudioSource(parent), m_timer(new QTimer(this))
{
    const std::optional<WavFormat> wav = ReadWavFormat(path);
    QFile file(path);
    // A format tag other than 1, samples that are not 16 bits, no channels or an unreadable file
    // all throw; the sample rate is not checked.
    if (!wav || wav->formatTag != 1 || wav->bitsPerSample != 16 || wav->channels < 1 ||
        !file.open(QIODevice::ReadOnly) || !file.seek(wav->dataOffset))
        throw MicrophoneError(MicrophoneCode::Failed,
                              QStringLiteral("%1 is no 16-bit PCM WAV file").arg(path));
    m_format = {wav->sampleRate, wav->channels};
    m_sound = file.read(wav->dataBytes);
    // An interval of 0 fires on every pass of the event loop, while RealTime spaces the pieces 100
    // ms apart.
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
    // The last piece may be shorter than the others; ended() comes on the tick after it, not
    // together with it.
    if (m_position >= m_sound.size()) {
        m_timer->stop();
        Q_EMIT ended();
        return;
    }
    const QByteArray pcm = m_sound.mid(m_position, piece);
    m_position += pcm.size();
    Q_EMIT samples(pcm);
}
