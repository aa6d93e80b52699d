#pragma once

#include "microphone/speechengine.h"

#include <QString>

struct ps_decoder_s;
struct cmd_ln_s;

// Offline recognition of US English by PocketSphinx with its general language model: free
// dictation, 16 kHz mono. Its own voice-activity detection cuts the stream into phrases.
class PocketSphinxEngine : public SpeechEngine
{
public:
    // The folder holding "en-us" (the acoustic model), "en-us.lm.bin" and "cmudict-en-us.dict".
    // Throws MicrophoneError (NoRecognizer) when one of them is missing or does not load.
    explicit PocketSphinxEngine(const QString &modelFolder = DefaultModelFolder());
    ~PocketSphinxEngine() override;

    static QString DefaultModelFolder();

    int sampleRate() const override { return 16000; }
    void process(std::span<const qint16> samples, SpeechEventSink &sink) override;
    void finish(SpeechEventSink &sink) override;

private:
    QString currentHypothesis() const;
    void endPhrase(SpeechEventSink &sink);

    cmd_ln_s *m_config = nullptr;
    ps_decoder_s *m_decoder = nullptr;
    bool m_inPhrase = false;
    qint64 m_samplesSinceHypothesis = 0;
    QString m_lastHypothesis;
};
