/*
 * Builds Deepgram listen-API replies and serves them from an HttpsFake. answer() installs one
 * fixed reply for POST on ListenPath, replacing any earlier one, and the constructor starts with a
 * success transcribing "Hello.". The static builders assemble JSON by string concatenation from
 * per-alternative pieces and choose member order by Layout. For Pretty, the result is passed
 * through Indented. Refusals, redirects and dropped connections are expressed through FakeReply
 * fields that the HttpsFake acts on when writing.
 */
#include "support/deepgramfake.h"

#include <QMap>

const QByteArray DeepgramFake::ListenPath = QByteArrayLiteral("/v1/listen");

namespace {

// Kept as a complete member, quotes included, so it can be spliced into both success metadata and
// error bodies.
const QByteArray RequestId = QByteArrayLiteral("\"request_id\":\"6b1f0a52-93c4-4d0e-a7f2-2c5d8e31b9a4\"");

// Spreads compact JSON over lines with two-space indents; strings, escapes included, stay as
// they are.
QByteArray Indented(const QByteArray &compact)
{
    QByteArray out;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    const auto newLine = [&] {
        out += '\n';
        out += QByteArray(depth * 2, ' ');
    };
    // A single pass tracks only whether it is inside a string and whether the last string
    // character was a backslash, so brackets, commas and colons inside strings are copied
    // untouched.
    for (const char c : compact) {
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out += c;
            break;
        // Outside strings, an opening bracket indents after itself, a closing bracket outdents
        // before itself, a comma breaks the line and a colon gets one space after it.
        case '{':
        case '[':
            out += c;
            ++depth;
            newLine();
            break;
        case '}':
        case ']':
            // Empty containers still break: {} becomes an opening brace, a line of indent spaces,
            // then the closing brace.
            --depth;
            newLine();
            out += c;
            break;
        case ',':
            out += c;
            newLine();
            break;
        case ':':
            out += ": ";
            break;
        default:
            out += c;
        }
    }
    return out + '\n';
}

QByteArray Alternative(const QByteArray &transcript, DeepgramFake::Layout layout)
{
    // An empty transcript stands for silence, with no words and confidence 0.0; any other text
    // gets the same single canned word, whatever the transcript says.
    const QByteArray words =
        transcript.isEmpty()
            ? QByteArrayLiteral("\"words\":[]")
            : QByteArrayLiteral(
                  R"("words":[{"word":"one","start":0.08,"end":0.4,"confidence":0.99,"punctuated_word":"One"}])");
    const QByteArray text = "\"transcript\":\"" + transcript + '"';
    const QByteArray confidence = transcript.isEmpty() ? QByteArrayLiteral("\"confidence\":0.0")
                                                       : QByteArrayLiteral("\"confidence\":0.9987");
    // ResultsFirst puts the transcript after confidence and words; Compact and Pretty both put it
    // first.
    if (layout == DeepgramFake::Layout::ResultsFirst)
        return '{' + confidence + ',' + words + ',' + text + '}';
    return '{' + text + ',' + confidence + ',' + words + '}';
}

} // namespace

DeepgramFake::DeepgramFake()
{
    answer(transcript("Hello."));
}

void DeepgramFake::answer(const FakeReply &reply)
{
    m_server.route("POST", ListenPath, [reply](const FakeRequest &) { return reply; });
}

FakeReply DeepgramFake::transcripts(const QList<QList<QByteArray>> &channels, Layout layout,
                                    const QByteArray &contentType)
{
    QList<QByteArray> channelTexts;
    // Each inner list is one channel; e.g. {{"a","b"},{"c"}} gives two channels, the first with
    // two alternatives, and a metadata channels count of 2.
    for (const QList<QByteArray> &alternatives : channels) {
        QList<QByteArray> alternativeTexts;
        for (const QByteArray &text : alternatives)
            alternativeTexts.append(Alternative(text, layout));
        channelTexts.append("{\"alternatives\":[" + alternativeTexts.join(',') + "]}");
    }
    const QByteArray metadata = "\"metadata\":{\"transaction_key\":\"deprecated\"," + RequestId +
                                ",\"duration\":1.52,\"channels\":" + QByteArray::number(channels.size()) +
                                ",\"models\":[\"2187e11a-3532-4498-b076-81fa530bdd49\"]}";
    const QByteArray results = "\"results\":{\"channels\":[" + channelTexts.join(',') + "]}";
    const QByteArray body = layout == Layout::ResultsFirst ? '{' + results + ',' + metadata + '}'
                                                           : '{' + metadata + ',' + results + '}';
    // Pretty changes only whitespace, keeping Compact's member order; contentType is passed
    // through, so the same body can be served under another type.
    return FakeReply::text(200, layout == Layout::Pretty ? Indented(body) : body, contentType);
}

FakeReply DeepgramFake::transcript(const QByteArray &text, Layout layout)
{
    return transcripts({{text}}, layout);
}

FakeReply DeepgramFake::silence()
{
    // One channel holding one alternative with an empty transcript.
    return transcripts({{QByteArray()}});
}

FakeReply DeepgramFake::refusal(int status)
{
    static const QMap<int, QByteArray> errors{
        {400,
         R"("err_code":"Bad Request","err_msg":"Bad Request: failed to process audio: corrupt or unsupported data")"},
        {401, R"("err_code":"INVALID_AUTH","err_msg":"Invalid credentials.")"},
        {402, R"("err_code":"ASR_PAYMENT_REQUIRED","err_msg":"Project does not have enough balance.")"},
        {403, R"("err_code":"FORBIDDEN","err_msg":"Insufficient permissions.")"},
        {429, R"("err_code":"TOO_MANY_REQUESTS","err_msg":"Too many requests. Please try again later.")"},
        {504, R"("err_code":"GATEWAY_TIMEOUT","err_msg":"Processing took too long.")"},
    };
    if (errors.contains(status)) {
        // The request id comes first in some answers and last in others.
        const QByteArray body = status % 2 ? '{' + errors.value(status) + ',' + RequestId + '}'
                                           : '{' + RequestId + ',' + errors.value(status) + '}';
        return FakeReply::json(status, body);
    }
    if (status == 502)
        return FakeReply::text(status, "<html><body><h1>502 Bad Gateway</h1></body></html>\n", "text/html");
    if (status == 503)
        return FakeReply::text(status, QByteArray(), QByteArray());
    // Any other status, such as 500, gets a plain-text body with text()'s default content type.
    return FakeReply::text(status, "Internal error\n");
}

FakeReply DeepgramFake::redirect(int status, const QByteArray &location)
{
    // The status is used as given, so the caller chooses which redirect code to send.
    FakeReply reply = FakeReply::text(status, "<html><body>Moved</body></html>", "text/html");
    reply.headers.append({"Location", location});
    return reply;
}

FakeReply DeepgramFake::dropped(FakeReply::Drop when)
{
    // A complete success whose drop field makes the server cut it off: BeforeReply before the head
    // is sent, InBody after half the body.
    FakeReply reply = transcript("Never whole.");
    reply.drop = when;
    return reply;
}
