// The OpenAI answer reader. A transcript sent as the "text" of a JSON answer, with any escapes,
// white space, neighbouring members, charset and Content-Type spelling, reads back exactly; any
// other answer is a refusal that carries it (not 200) or a failure (200).
//
// Input: a mode byte. Even: the transcript and the answer's spelling. Odd: a raw answer.

#include "serviceanswer.h"
#include "transcription/openairequest.h"

namespace {

// Builds a JSON answer whose top-level "text" is the transcript and checks that ReadOpenAIAnswer
// returns exactly that text as a Transcript; the other members only vary what surrounds it.
void checkBuiltAnswer(FuzzInput &in)
{
    const QString text = TextFrom(in);
    // The decoy goes into a segment's own "text" member, so a reader that takes the first "text"
    // it meets, rather than the top-level one, reads the wrong value.
    const QString decoy = TextFrom(in);
    QList<QPair<QString, QString>> members{{QStringLiteral("text"), JsonString(in, text)}};
    // Each optional member costs one input flag, so the members present, and how many, follow from
    // the input alone.
    if (in.flag())
        members.append({QStringLiteral("task"), JsonString(in, QStringLiteral("transcribe"))});
    if (in.flag())
        members.append({QStringLiteral("language"), JsonString(in, QStringLiteral("english"))});
    if (in.flag())
        members.append({QStringLiteral("duration"), QStringLiteral("8.470000267028809")});
    if (in.flag()) {
        const QString segment = JsonObject(in, {{QStringLiteral("id"), QStringLiteral("0")},
                                                {QStringLiteral("text"), JsonString(in, decoy)}});
        members.append({QStringLiteral("segments"), JsonArray(in, {segment})});
    }
    // Shuffled lets "text" land first, last or between the others, and Spaced adds white space
    // around the JSON tokens.
    const QString json = Spaced(in, JsonObject(in, Shuffled(in, members)));
    const std::optional<HttpResponse> response = JsonAnswer(in, 200, json);
    // With no response to read, this input checks nothing.
    if (!response)
        return;

    const TranscriptionOutcome outcome = ReadOpenAIAnswer(*response);
    const auto *transcript = std::get_if<Transcript>(&outcome);
    // A null transcript (any other outcome) fails here just as a wrong text does, and the message
    // shows both the outcome and the response.
    FUZZ_CHECK(transcript && transcript->text == text,
               QStringLiteral("sent \"%1\", read %2\n%3")
                   .arg(Visible(text), Describe(outcome), Describe(*response)));
}

// A raw answer has no known transcript, so only the outcome's kind is checked, split on the
// status.
void checkRawAnswer(FuzzInput &in)
{
    const HttpResponse response = RawAnswer(in);
    const TranscriptionOutcome outcome = ReadOpenAIAnswer(response);
    const QString context = Describe(outcome) + QLatin1Char('\n') + Describe(response);
    if (response.status != 200) {
        // A status other than 200 must give an outcome that carries the response.
        FUZZ_CHECK(CarriesTheAnswer(outcome, response), context);
        return;
    }
    // A 200 with a body of any shape must end as a Transcript or a RequestFailed.
    FUZZ_CHECK(std::holds_alternative<Transcript>(outcome) || std::holds_alternative<RequestFailed>(outcome),
               context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkRawAnswer, checkBuiltAnswer);
}

QList<FuzzSeed> FuzzSeeds()
{
    // Supplies the flags and picks the built seeds use once their two texts are read.
    const QByteArray filler(48, '\x01');
    return {
        {QStringLiteral("built-plain"),
         FuzzInputWriter().byte(0).piece("Hello there.").piece("").rest(filler).bytes()},
        {QStringLiteral("built-escapes"), FuzzInputWriter()
                                              .byte(0)
                                              .piece("\"quoted\" \\ tab\t \xF0\x9F\x8E\x99")
                                              .piece("decoy")
                                              .rest(filler)
                                              .bytes()},
        {QStringLiteral("raw-answer"),
         FuzzInputWriter()
             .byte(1)
             .word(200)
             .piece("application/json")
             .rest(R"({"text":"Imagine the wildest idea that you've ever had."})")
             .bytes()},
        {QStringLiteral("raw-refusal"),
         FuzzInputWriter()
             .byte(1)
             .word(401)
             .piece("application/json; charset=utf-8")
             .rest(R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error"}})")
             .bytes()},
        {QStringLiteral("raw-no-text"),
         FuzzInputWriter().byte(1).word(200).piece("").rest(R"({"text":3})").bytes()},
    };
}
