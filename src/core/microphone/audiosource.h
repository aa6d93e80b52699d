#pragma once

#include "microphone/pcmformat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

// Where sound comes from: the microphone, or a file for tests and benchmarks. Samples arrive on
// the thread the source lives on, in the format asked for.
class AudioSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Throws MicrophoneError when start() could not work now; cheap, and opens nothing.
    virtual void check() {}
    // Starts delivering samples; throws MicrophoneError when there is nothing to listen to.
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void samples(const QByteArray &pcm);
    // A file has run out; a microphone never ends by itself.
    void ended();
    // The input went away while it was being listened to.
    void failed(const QString &reason);
};

using AudioSourceFactory = std::function<std::unique_ptr<AudioSource>(const PcmFormat &)>;

// Throws MicrophoneError with NoAudioService when no sound server answers, or NoAudioInput when
// the server has no input device to record from.
void CheckAudioInput();

class MicrophoneInput;

// The system's default audio input. Qt Multimedia and the sound server's library live in the
// microphone module, loaded when an input is first checked or opened.
class MicrophoneSource : public AudioSource
{
    Q_OBJECT

public:
    explicit MicrophoneSource(const PcmFormat &format, QObject *parent = nullptr);
    ~MicrophoneSource() override;

    void check() override;
    void start() override;
    void stop() override;

private:
    class Events;

    PcmFormat m_format;
    std::unique_ptr<Events> m_events;
    std::unique_ptr<MicrophoneInput> m_input;
};

std::unique_ptr<AudioSource> OpenMicrophone(const PcmFormat &format);

// The sound of a 16-bit PCM WAV file in the file's own format, in pieces of a tenth of a second:
// as fast as the event loop takes them, or paced like a live input.
class FileAudioSource : public AudioSource
{
    Q_OBJECT

public:
    enum class Pace
    {
        AsFastAsPossible,
        RealTime
    };
    // Throws MicrophoneError when the file is no 16-bit PCM WAV.
    FileAudioSource(const QString &path, Pace pace, QObject *parent = nullptr);

    PcmFormat format() const { return m_format; }
    void start() override;
    void stop() override;

private:
    void deliverNext();

    PcmFormat m_format;
    QByteArray m_sound;
    qsizetype m_position = 0;
    QTimer *m_timer = nullptr;
};
