// The Azure answer reader. A display text in any spelling of the JSON and of the answer's
// charset and Content-Type reads back exactly; silence or noise of status 200 is no speech; any
// other answer below 500 is a refusal carrying it, and 500 or more a failure naming its status.
//
// Input: a mode byte. Even: the answer's content and spelling. Odd: a raw answer.

#include "serviceanswer.h"
#include "transcription/azurerequest.h"

namespace {

// Statuses meaning nothing was heard; a silent answer carries one of these and no DisplayText.
const char *const kSilences[] = {"NoMatch", "InitialSilenceTimeout", "BabbleTimeout"};

void checkBuiltAnswer(FuzzInput &in)
{
    const bool silent = in.flag();
    const QString text = TextFrom(in);
    const QString status = silent ? QLatin1String(kSilences[in.pick(3)]) : QStringLiteral("Success");
    // Offset and Duration are fixed numbers; only the status goes through JsonString.
    QList<QPair<QString, QString>> members{{QStringLiteral("RecognitionStatus"), JsonString(in, status)},
                                           {QStringLiteral("Offset"), QStringLiteral("1200000")},
                                           {QStringLiteral("Duration"), QStringLiteral("31500000")}};
    // Only a spoken answer carries DisplayText, the text that must read back.
    if (!silent)
        members.append({QStringLiteral("DisplayText"), JsonString(in, text)});
    const QString json = Spaced(in, JsonObject(in, Shuffled(in, members)));
    // Silent answers are always 200; the others are 200 when the flag is set, else 100 plus word()
    // % 400, so a word of 650 gives 350.
    const int httpStatus = silent || in.flag() ? 200 : 100 + in.word() % 400;
    const std::optional<HttpResponse> response = JsonAnswer(in, httpStatus, json);
    // JsonAnswer may give no answer; such an input ends here without a check.
    if (!response)
        return;

    const TranscriptionOutcome outcome = ReadAzureAnswer(*response);
    const QString context = Describe(outcome) + QLatin1Char('\n') + Describe(*response);
    // Silence must read as NoSpeech, whatever order and spelling the members have.
    if (silent) {
        FUZZ_CHECK(std::holds_alternative<NoSpeech>(outcome), context);
    } else {
        const auto *transcript = std::get_if<Transcript>(&outcome);
        // The transcript must equal the text sent, character for character.
        FUZZ_CHECK(transcript && transcript->text == text,
                   QStringLiteral("sent \"%1\"\n").arg(Visible(text)) + context);
    }
}

void checkRawAnswer(FuzzInput &in)
{
    const HttpResponse response = RawAnswer(in);
    const TranscriptionOutcome outcome = ReadAzureAnswer(response);
    const QString context = Describe(outcome) + QLatin1Char('\n') + Describe(response);
    // Any status of 500 or more must be RequestFailed, with the status line as its message.
    if (response.status >= 500) {
        const auto *failed = std::get_if<RequestFailed>(&outcome);
        FUZZ_CHECK(failed && failed->message == response.statusLine(), context);
        return;
    }
    // Below 500 the reader may give a transcript, give NoSpeech only on status 200, or give an
    // outcome that CarriesTheAnswer accepts.
    FUZZ_CHECK(std::holds_alternative<Transcript>(outcome) ||
                   (std::holds_alternative<NoSpeech>(outcome) && response.status == 200) ||
                   CarriesTheAnswer(outcome, response),
               context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkRawAnswer, checkBuiltAnswer);
}

QList<FuzzSeed> FuzzSeeds()
{
    // After the mode byte, each seed writes values in the order its check draws them; filler bytes
    // of 0x01 answer any later choices.
    const QByteArray filler(48, '\x01');
    return {
        {QStringLiteral("built-recognized"),
         FuzzInputWriter().byte(0).byte(0).piece("What's the weather like?").rest(filler).bytes()},
        {QStringLiteral("built-silence"),
         FuzzInputWriter().byte(0).byte(1).piece("").byte(1).rest(filler).bytes()},
        {QStringLiteral("raw-recognized"),
         FuzzInputWriter()
             .byte(1)
             .word(200)
             .piece("application/json; charset=utf-8")
             .rest(R"({"RecognitionStatus":"Success","Offset":1200000,"Duration":31500000,)"
                   R"("DisplayText":"Caf\u00e9 \ud83c\udf99 ok."})")
             .bytes()},
        {QStringLiteral("raw-unauthorized"),
         FuzzInputWriter()
             .byte(1)
             .word(401)
             .piece("application/json")
             .rest(R"({"error":{"code":"401","message":"Access denied due to invalid subscription key."}})")
             .bytes()},
        {QStringLiteral("raw-server-error"), FuzzInputWriter().byte(1).word(500).piece("").rest("").bytes()},
    };
}
