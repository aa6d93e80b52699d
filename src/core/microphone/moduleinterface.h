#pragma once

// Between the application and its microphone module (libvoxtrel-microphone), which holds Qt
// Multimedia, the sound server's library and PocketSphinx. Only plain interfaces and values
// cross: no exception and no Qt object of one side reaches the other.

#include "microphone/pcmformat.h"
#include "microphone/speechengine.h"

#include <QByteArray>
#include <QString>

// What went wrong on the module's side; code 0 when nothing did.
struct MicrophoneFailure
{
    quint32 code = 0;
    QString description;
};

// What a live input reports, on the thread that opened it.
class MicrophoneInputEvents
{
public:
    virtual ~MicrophoneInputEvents() = default;
    virtual void samples(const QByteArray &pcm) = 0;
    virtual void failed(const QString &reason) = 0;
};

// A live input from the default device; deleting it stops it.
class MicrophoneInput
{
public:
    virtual ~MicrophoneInput() = default;
};

struct MicrophoneModuleEntries
{
    MicrophoneFailure (*checkAudioInput)();
    // Starts listening; nullptr and `failure` filled when that cannot be done now.
    MicrophoneInput *(*openInput)(const PcmFormat &format, MicrophoneInputEvents *events,
                                  MicrophoneFailure *failure);
    SpeechEngine *(*makePocketSphinxEngine)(const QString &modelFolder, MicrophoneFailure *failure);
    QString (*pocketSphinxModelFolder)();
};

using MicrophoneEntriesFunction = const MicrophoneModuleEntries *(*)();
inline constexpr char MicrophoneEntriesEntry[] = "voxtrel_microphone_entries";
