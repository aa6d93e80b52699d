/*
 * Every entry point reaches the module through microphoneModule(), which resolves the module's
 * entry table once and keeps it for later calls. A MicrophoneFailure with a nonzero code that
 * comes back across is rethrown on this side as MicrophoneError by throwIfFailed. MicrophoneSource
 * owns an Events adapter that the module's input calls back into. It also holds the input handle,
 * so releasing that handle is what stops listening.
 */
#include "microphone/audiosource.h"
#include "microphone/microphoneerror.h"
#include "microphone/moduleinterface.h"
#include "microphone/speechengines.h"
#include "platform/modules.h"

// The application's side of the microphone module: loads it on first use and turns what it
// reports into this side's errors and signals.

namespace {

const MicrophoneModuleEntries &microphoneModule()
{
    // If the lambda throws, the static stays uninitialized and the next call tries to resolve the
    // module again; once it succeeds, the same table pointer serves every later call.
    static const MicrophoneModuleEntries *const entries = []() -> const MicrophoneModuleEntries * {
        QString problem;
        const auto entry = reinterpret_cast<MicrophoneEntriesFunction>(
            ResolveModuleEntry(QStringLiteral("microphone"), MicrophoneEntriesEntry, &problem));
        if (!entry)
            throw MicrophoneError(MicrophoneCode::Failed, problem);
        return entry();
    }();
    return *entries;
}

void throwIfFailed(const MicrophoneFailure &failure)
{
    // Code 0 means nothing went wrong, so a default-constructed failure passes through without a
    // throw.
    if (failure.code)
        throw MicrophoneError(failure.code, failure.description);
}

} // namespace

void CheckAudioInput()
{
    throwIfFailed(microphoneModule().checkAudioInput());
}

// Passes what the module's input reports on as the source's signals.
class MicrophoneSource::Events : public MicrophoneInputEvents
{
public:
    // The adapter keeps only a reference; the source owns it through m_events, so it cannot
    // outlive the source.
    explicit Events(MicrophoneSource &source) : m_source(source) {}
    void samples(const QByteArray &pcm) override { Q_EMIT m_source.samples(pcm); }
    void failed(const QString &reason) override { Q_EMIT m_source.failed(reason); }

private:
    MicrophoneSource &m_source;
};

MicrophoneSource::MicrophoneSource(const PcmFormat &format, QObject *parent)
    : AudioSource(parent), m_format(format), m_events(std::make_unique<Events>(*this))
{
}

MicrophoneSource::~MicrophoneSource()
{
    // Runs before any member is destroyed, so the input is gone before the Events adapter it calls
    // into.
    stop();
}

void MicrophoneSource::check()
{
    CheckAudioInput();
}

void MicrophoneSource::start()
{
    MicrophoneFailure failure;
    // On failure the module returns nullptr, leaving m_input empty before the failure is thrown;
    // an input held from an earlier start is deleted, and so stopped, once the new pointer is
    // stored.
    m_input.reset(microphoneModule().openInput(m_format, m_events.get(), &failure));
    throwIfFailed(failure);
}

void MicrophoneSource::stop()
{
    m_input.reset();
}

std::unique_ptr<AudioSource> OpenMicrophone(const PcmFormat &format)
{
    return std::make_unique<MicrophoneSource>(format);
}

std::unique_ptr<SpeechEngine> MakePocketSphinxEngine(const QString &modelFolder)
{
    const MicrophoneModuleEntries &module = microphoneModule();
    // An empty folder is replaced by the module's installed model folder before the engine is
    // made.
    const QString folder = modelFolder.isEmpty() ? module.pocketSphinxModelFolder() : modelFolder;
    MicrophoneFailure failure;
    std::unique_ptr<SpeechEngine> engine(module.makePocketSphinxEngine(folder, &failure));
    throwIfFailed(failure);
    return engine;
}

QString PocketSphinxModelFolder()
{
    // Only MicrophoneError is caught, so a module that cannot be loaded yields an empty folder
    // instead of an error.
    try {
        return microphoneModule().pocketSphinxModelFolder();
    } catch (const MicrophoneError &) {
        return {};
    }
}
