// The Deepgram answer reader. The first alternative of the first channel, in any spelling of
// the JSON and of the answer's charset and Content-Type, reads back exactly whatever follows it;
// any 2xx answer is a transcript, any other a refusal carrying it, whose description starts
// with its status line.
//
// Input: a mode byte. Even: the channels and the answer's spelling. Odd: a raw answer.

#include "serviceanswer.h"
#include "transcription/deepgramrequest.h"

namespace {

void checkBuiltAnswer(FuzzInput &in)
{
    // Only the first alternative of the first channel must read back; every other text only adds
    // noise around it.
    QString first;
    QStringList channels;
    // One to three channels, each with one to three alternatives, so the first transcript may have
    // siblings both within its channel and after it.
    const int channelCount = 1 + in.pick(3);
    for (int c = 0; c < channelCount; ++c) {
        QStringList alternatives;
        const int alternativeCount = 1 + in.pick(3);
        for (int a = 0; a < alternativeCount; ++a) {
            const QString text = TextFrom(in);
            // Kept before JsonString escapes it, so the check compares against the plain text.
            if (c == 0 && a == 0)
                first = text;
            QList<QPair<QString, QString>> members{{QStringLiteral("transcript"), JsonString(in, text)},
                                                   {QStringLiteral("confidence"), QStringLiteral("0.99")}};
            // An optional words array, so a transcript is read both with and without one.
            if (in.flag())
                members.append({QStringLiteral("words"), QStringLiteral(R"([{"word":"one","start":0.08}])")});
            alternatives.append(JsonObject(in, Shuffled(in, members)));
        }
        // Each channel object holds only its alternatives array.
        channels.append(JsonObject(in, {{QStringLiteral("alternatives"), JsonArray(in, alternatives)}}));
    }
    // request_id is given as a JSON string literal; channels is the count written as a number.
    const QString metadata = JsonObject(in, {{QStringLiteral("request_id"), QStringLiteral(R"("0b5e6c3a")")},
                                             {QStringLiteral("channels"), QString::number(channelCount)}});
    const QString results = JsonObject(in, {{QStringLiteral("channels"), JsonArray(in, channels)}});
    // metadata and results come in either order, and white space is allowed around the whole
    // document.
    const QString json = Spaced(in, JsonObject(in, Shuffled(in, {{QStringLiteral("metadata"), metadata},
                                                                 {QStringLiteral("results"), results}})));
    // Built answers always carry a status from 200 to 299, so each one must read as a transcript.
    const std::optional<HttpResponse> response = JsonAnswer(in, 200 + in.pick(100), json);
    if (!response)
        return;

    const TranscriptionOutcome outcome = ReadDeepgramAnswer(*response);
    const auto *transcript = std::get_if<Transcript>(&outcome);
    // The message shows the text sent, what was read and the whole answer.
    FUZZ_CHECK(transcript && transcript->text == first,
               QStringLiteral("sent \"%1\", read %2\n%3")
                   .arg(Visible(first), Describe(outcome), Describe(*response)));
}

void checkRawAnswer(FuzzInput &in)
{
    const HttpResponse response = RawAnswer(in);
    const TranscriptionOutcome outcome = ReadDeepgramAnswer(response);
    const QString context = Describe(outcome) + QLatin1Char('\n') + Describe(response);
    // Any 2xx answer must be a transcript, even when its body is not the expected JSON.
    if (response.status >= 200 && response.status < 300) {
        FUZZ_CHECK(std::holds_alternative<Transcript>(outcome), context);
        return;
    }
    // Any other status must give an outcome that CarriesTheAnswer accepts.
    FUZZ_CHECK(CarriesTheAnswer(outcome, response), context);
    // std::get throws std::bad_variant_access if the outcome holds anything but ServiceRefused.
    const QString description = DescribeDeepgramRefusal(std::get<ServiceRefused>(outcome));
    // Whatever the body holds, the description begins with the answer's status line.
    FUZZ_CHECK(description.startsWith(response.statusLine()), description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkRawAnswer, checkBuiltAnswer);
}

QList<FuzzSeed> FuzzSeeds()
{
    // Filler bytes of 0x01 answer the choices after the written prefix: counts, flags and picks.
    const QByteArray filler(64, '\x01');
    return {
        {QStringLiteral("built-two-channels"),
         FuzzInputWriter().byte(0).byte(1).byte(1).piece("One two three.").rest(filler).bytes()},
        {QStringLiteral("raw-transcript"),
         FuzzInputWriter()
             .byte(1)
             .word(200)
             .piece("application/json")
             .rest(R"({"metadata":{"channels":1},"results":{"channels":[{"alternatives":[{"transcript":)"
                   R"("One two.","confidence":0.99,"words":[]}]}]}})")
             .bytes()},
        {QStringLiteral("raw-refusal"),
         FuzzInputWriter()
             .byte(1)
             .word(401)
             .piece("application/json")
             .rest(R"({"err_code":"INVALID_AUTH","err_msg":"Invalid credentials."})")
             .bytes()},
        {QStringLiteral("raw-empty-refusal"),
         FuzzInputWriter().byte(1).word(504).piece("").rest("  ").bytes()},
    };
}
