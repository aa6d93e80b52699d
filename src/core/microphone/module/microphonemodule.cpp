// The microphone module: the default audio input through Qt Multimedia, the sound server asked
// directly whether it runs, and PocketSphinx. Loaded the first time a microphone is checked or a
// recognizer made, so that start-up does not load these libraries and the many they bring.

#include "microphone/microphoneerror.h"
#include "microphone/module/pocketsphinxengine.h"
#include "microphone/moduleinterface.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <pulse/context.h>
#include <pulse/mainloop.h>

namespace {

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

MicrophoneFailure checkAudioInput()
{
    if (!SoundServerAnswers())
        return {MicrophoneCode::NoAudioService, QStringLiteral("No sound server is running")};
    if (QMediaDevices::audioInputs().isEmpty())
        return {MicrophoneCode::NoAudioInput, QStringLiteral("The sound server has no audio input device")};
    return {};
}

// The default input, listened to until it is deleted.
class LiveInput : public MicrophoneInput
{
public:
    LiveInput(QAudioSource *audio, QIODevice *stream, MicrophoneInputEvents *events) : m_audio(audio)
    {
        QObject::connect(stream, &QIODevice::readyRead, audio, [stream, events] {
            const QByteArray pcm = stream->readAll();
            if (!pcm.isEmpty())
                events->samples(pcm);
        });
        QObject::connect(audio, &QAudioSource::stateChanged, audio, [audio, events](QAudio::State state) {
            if (state == QAudio::StoppedState && audio->error() != QAudio::NoError)
                events->failed(QStringLiteral("The audio input stopped"));
        });
    }

    ~LiveInput() override
    {
        m_audio->disconnect();
        m_audio->stop();
        delete m_audio;
    }

private:
    QAudioSource *m_audio;
};

MicrophoneInput *openInput(const PcmFormat &wanted, MicrophoneInputEvents *events, MicrophoneFailure *failure)
{
    if (*failure = checkAudioInput(); failure->code)
        return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        *failure = {MicrophoneCode::NoAudioInput, QStringLiteral("There is no default audio input")};
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(wanted.sampleRate);
    format.setChannelCount(wanted.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    auto *audio = new QAudioSource(device, format);
    // Small pieces keep the meter lively and the end of a phrase close to when it was said.
    audio->setBufferSize(wanted.bytesPerSecond() / 20);
    QIODevice *stream = audio->start();
    if (!stream || audio->error() != QAudio::NoError) {
        delete audio;
        *failure = {MicrophoneCode::NoAudioInput,
                    QStringLiteral("The audio input \"%1\" could not be opened").arg(device.description())};
        return nullptr;
    }
    return new LiveInput(audio, stream, events);
}

SpeechEngine *makePocketSphinxEngine(const QString &modelFolder, MicrophoneFailure *failure)
{
    try {
        return new PocketSphinxEngine(modelFolder);
    } catch (const MicrophoneError &error) {
        *failure = {error.code(), error.description()};
    } catch (const std::exception &error) {
        *failure = {MicrophoneCode::Failed, QString::fromLocal8Bit(error.what())};
    }
    return nullptr;
}

QString pocketSphinxModelFolder()
{
    return PocketSphinxEngine::DefaultModelFolder();
}

} // namespace

extern "C" Q_DECL_EXPORT const MicrophoneModuleEntries *voxtrel_microphone_entries()
{
    static const MicrophoneModuleEntries entries{checkAudioInput, openInput, makePocketSphinxEngine,
                                                 pocketSphinxModelFolder};
    return &entries;
}
