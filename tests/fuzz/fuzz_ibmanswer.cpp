// The IBM Watson answer reader. Results of alternatives with transcripts, in any spelling of the
// JSON and of the answer's charset and Content-Type, read back as every transcript in order, one
// a line; no results at all is no speech; results without a transcript are a refusal carrying
// the answer. Any answer of status 500 or more is such a refusal.
//
// Input: a mode byte. Even: the results and the answer's spelling. Odd: a raw answer.

#include "serviceanswer.h"
#include "transcription/ibmrequest.h"

namespace {

// Builds an answer from the input, keeps every transcript it writes, and checks that the reader's
// outcome matches what was built.
void checkBuiltAnswer(FuzzInput &in)
{
    // Every transcript text in the order the answer lists it, across all results; a correct read
    // returns these joined by line feeds.
    QStringList transcripts;
    QStringList results;
    // Tells apart results that hold no alternatives, which must come back as a refusal carrying
    // the answer, from answers that carry at least one transcript.
    bool anyAlternative = false;
    // When in.pick(4) gives zero, results stays empty, which is the no-speech case checked below.
    for (int r = in.pick(4); r > 0; --r) {
        QStringList alternatives;
        for (int a = in.pick(4); a > 0; --a) {
            const QString text = TextFrom(in);
            // The transcript goes in first, then the optional members; Shuffled then reorders
            // them, so the reader must find each member by name and not by position.
            QList<QPair<QString, QString>> members{{QStringLiteral("transcript"), JsonString(in, text)}};
            if (in.flag())
                members.append({QStringLiteral("confidence"), QStringLiteral("0.87")});
            if (in.flag())
                members.append({QStringLiteral("timestamps"), QStringLiteral("[[\"so\",0.1,0.3]]")});
            alternatives.append(JsonObject(in, Shuffled(in, members)));
            transcripts.append(text);
            anyAlternative = true;
        }
        results.append(
            JsonObject(in, Shuffled(in, {{QStringLiteral("alternatives"), JsonArray(in, alternatives)},
                                         {QStringLiteral("final"), QStringLiteral("true")}})));
    }
    QList<QPair<QString, QString>> members{{QStringLiteral("results"), JsonArray(in, results)}};
    if (in.flag())
        members.append({QStringLiteral("result_index"), QStringLiteral("0")});
    const QString json = Spaced(in, JsonObject(in, Shuffled(in, members)));
    // Statuses are either 200 or 100 + word % 400; for example, word 1000 gives 300. Built answers
    // therefore never reach 500, so the refusal rule for 500 and above is checked only in raw
    // mode.
    const int status = in.flag() ? 200 : 100 + in.word() % 400;
    const std::optional<HttpResponse> response = JsonAnswer(in, status, json);
    // Returns early when JsonAnswer gives no response, so no check runs for that input.
    if (!response)
        return;

    const TranscriptionOutcome outcome = ReadIBMAnswer(*response);
    const QString context = Describe(outcome) + QLatin1Char('\n') + Describe(*response);
    // The results are judged by their content alone: an empty results array must read as NoSpeech
    // at any status drawn above.
    if (results.isEmpty()) {
        FUZZ_CHECK(std::holds_alternative<NoSpeech>(outcome), context);
    } else if (!anyAlternative) {
        FUZZ_CHECK(CarriesTheAnswer(outcome, *response), context);
    } else {
        const auto *transcript = std::get_if<Transcript>(&outcome);
        // For example, transcripts "so how are you " and "fine " must read back as "so how are you
        // \nfine ".
        FUZZ_CHECK(transcript && transcript->text == transcripts.join(u'\n'),
                   QStringLiteral("sent \"%1\"\n").arg(Visible(transcripts.join(u'\n'))) + context);
    }
}

void checkRawAnswer(FuzzInput &in)
{
    const HttpResponse response = RawAnswer(in);
    const TranscriptionOutcome outcome = ReadIBMAnswer(response);
    const QString context = Describe(outcome) + QLatin1Char('\n') + Describe(response);
    const bool read =
        std::holds_alternative<Transcript>(outcome) || std::holds_alternative<NoSpeech>(outcome);
    // Below 500, any read outcome passes, and so does a refusal that carries the answer. At 500 or
    // more, only a refusal carrying the answer passes.
    FUZZ_CHECK(response.status < 500 ? read || CarriesTheAnswer(outcome, response)
                                     : CarriesTheAnswer(outcome, response),
               context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The raw check is passed first and the built check second.
    return CheckRawOrBuilt(data, size, checkRawAnswer, checkBuiltAnswer);
}

QList<FuzzSeed> FuzzSeeds()
{
    // Sixty-four 0x01 bytes follow each built seed's pieces, so the later flag, pick and word
    // reads get fixed values.
    const QByteArray filler(64, '\x01');
    // Each seed opens with the mode byte. Raw seeds then give the status as a word, the
    // Content-Type as a piece, and the body as the rest.
    return {
        {QStringLiteral("built-two-results"), FuzzInputWriter()
                                                  .byte(0)
                                                  .byte(2)
                                                  .byte(1)
                                                  .piece("so how are you ")
                                                  .byte(2)
                                                  .piece("fine ")
                                                  .piece("find ")
                                                  .rest(filler)
                                                  .bytes()},
        {QStringLiteral("built-no-results"), FuzzInputWriter().byte(0).byte(0).rest(filler).bytes()},
        {QStringLiteral("raw-recognized"),
         FuzzInputWriter()
             .byte(1)
             .word(200)
             .piece("application/json")
             .rest(R"({"result_index":0,"results":[{"final":true,"alternatives":[{"transcript":"hello ",)"
                   R"("confidence":0.94}]}]})")
             .bytes()},
        {QStringLiteral("raw-unauthorized"), FuzzInputWriter()
                                                 .byte(1)
                                                 .word(401)
                                                 .piece("application/json")
                                                 .rest(R"({"code":401,"error":"Unauthorized"})")
                                                 .bytes()},
        {QStringLiteral("raw-server-error"),
         FuzzInputWriter().byte(1).word(503).piece("text/html").rest("<h1>down</h1>").bytes()},
    };
}
