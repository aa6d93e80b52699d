/*
 * Keeps a PocketSphinx decoder inside an open utterance from construction onward. process feeds
 * samples in tenth-second pieces and watches the decoder's voice-activity flag to open and close
 * phrases. While a phrase is open, it reports throttled partial hypotheses. endPhrase closes the
 * utterance, reports the final text or a false recognition, and at once opens the next utterance.
 * finish closes a phrase still open when the stream ends.
 */
#include "microphone/module/pocketsphinxengine.h"

#include "microphone/microphoneerror.h"

#include <QFile>
#include <QFileInfo>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

// A new hypothesis at most this often: each one walks the whole search so far.
constexpr qint64 HypothesisEverySamples = 16000 / 4;

} // namespace

QString PocketSphinxEngine::DefaultModelFolder()
{
    return QStringLiteral(VOXTREL_POCKETSPHINX_MODELS "/en-us");
}

PocketSphinxEngine::PocketSphinxEngine(const QString &modelFolder)
{
    const QString acoustic = modelFolder + QStringLiteral("/en-us");
    const QString language = modelFolder + QStringLiteral("/en-us.lm.bin");
    const QString dictionary = modelFolder + QStringLiteral("/cmudict-en-us.dict");
    // The acoustic model counts as present only when its folder holds an mdef file; all three
    // parts are checked before anything is loaded.
    if (!QFileInfo(acoustic + QStringLiteral("/mdef")).isFile() || !QFileInfo(language).isFile() ||
        !QFileInfo(dictionary).isFile())
        throw MicrophoneError(MicrophoneCode::NoRecognizer,
                              QStringLiteral("No English speech model is installed in %1").arg(modelFolder));

    err_set_logfp(nullptr); // the decoder's chatter goes nowhere
    const QByteArray hmm = QFile::encodeName(acoustic);
    const QByteArray lm = QFile::encodeName(language);
    const QByteArray dict = QFile::encodeName(dictionary);
    // A phrase ends after 0.3 s of quiet (the default waits half a second).
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                           dict.constData(), "-vad_postspeech", "30", nullptr);
    // The decoder is built only from a parsed configuration; a null config skips straight to the
    // failure below.
    m_decoder = m_config ? ps_init(m_config) : nullptr;
    // The first utterance is opened here, so process can feed samples straight away; if that
    // fails, whatever was created is freed before throwing.
    if (!m_decoder || ps_start_utt(m_decoder) < 0) {
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
        throw MicrophoneError(MicrophoneCode::NoRecognizer,
                              QStringLiteral("The speech model in %1 could not be loaded").arg(modelFolder));
    }
}

PocketSphinxEngine::~PocketSphinxEngine()
{
    // The decoder is freed before the configuration it was built from.
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

QString PocketSphinxEngine::currentHypothesis() const
{
    const char *text = ps_get_hyp(m_decoder, nullptr);
    // A null hypothesis becomes an empty string; simplified collapses runs of whitespace so
    // spacing differences do not count as new text.
    return text ? QString::fromUtf8(text).simplified() : QString();
}

void PocketSphinxEngine::process(std::span<const qint16> samples, SpeechEventSink &sink)
{
    // Fed in pieces of a tenth of a second so that a phrase's end is seen where it happens.
    constexpr size_t Piece = 1600;
    // At 16 kHz each piece is 1600 samples; a 4000-sample span is fed as 1600, 1600 and 800.
    for (size_t at = 0; at < samples.size(); at += Piece) {
        const size_t count = std::min(Piece, samples.size() - at);
        ps_process_raw(m_decoder, samples.data() + at, count, FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(m_decoder);
        // On entering speech the counters reset, and soundStart then phraseStart are reported
        // before any hypothesis of the new phrase.
        if (inSpeech && !m_inPhrase) {
            m_inPhrase = true;
            m_samplesSinceHypothesis = 0;
            m_lastHypothesis.clear();
            sink.soundStart();
            sink.phraseStart();
        } else if (!inSpeech && m_inPhrase) {
            endPhrase(sink);
        }
        if (m_inPhrase) {
            m_samplesSinceHypothesis += qint64(count);
            // With 1600-sample pieces the count reaches 4000 on the third piece (4800), so a
            // hypothesis is fetched about every 0.3 s; the reset drops the 800 surplus.
            if (m_samplesSinceHypothesis >= HypothesisEverySamples) {
                m_samplesSinceHypothesis = 0;
                const QString text = currentHypothesis();
                // Only a non-empty text that differs from the last one reported is passed on.
                if (!text.isEmpty() && text != m_lastHypothesis) {
                    m_lastHypothesis = text;
                    sink.hypothesis(text);
                }
            }
        }
    }
}

void PocketSphinxEngine::endPhrase(SpeechEventSink &sink)
{
    // Ending the utterance first makes the hypothesis read next the final one for the whole
    // phrase.
    ps_end_utt(m_decoder);
    const QString text = currentHypothesis();
    // The phrase is marked closed before the sink is called, so a later piece starts a fresh
    // phrase.
    m_inPhrase = false;
    sink.soundEnd();
    if (text.isEmpty())
        sink.falseRecognition();
    else
        sink.recognition(text);
    // Opens the next utterance so that later process calls keep decoding.
    ps_start_utt(m_decoder);
}

void PocketSphinxEngine::finish(SpeechEventSink &sink)
{
    // Without an open phrase nothing is reported.
    if (m_inPhrase)
        endPhrase(sink);
}
