/*
 * Imitates the speech service's recognize resource on an HttpsFake and builds the replies a test
 * passes to answer(). Result bodies come in three layouts, so a client's JSON reading can be
 * checked against different whitespace and key order. The error factories give the service's
 * status codes with JSON bodies, or HTML for server errors.
 */
#include "support/ibmfake.h"

const QString IBMFake::InstanceUrl =
    QStringLiteral("https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/instances/7f3c2a9e-test");
const QByteArray IBMFake::RecognizePath = QByteArrayLiteral("/instances/7f3c2a9e-test/v1/recognize");

namespace {

// Each result is marked final, and only its first alternative carries a confidence, fixed at 0.93.
QByteArray prettyResults(const IBMFake::Results &results)
{
    // With no results the body still holds result_index and an empty results array; silence()
    // sends this.
    if (results.isEmpty())
        return "{\n  \"result_index\": 0,\n  \"results\": []\n}\n";
    QByteArray body = "{\n  \"result_index\": 0,\n  \"results\": [\n";
    for (qsizetype r = 0; r < results.size(); ++r) {
        body += "    {\n      \"alternatives\": [\n";
        const QList<QByteArray> &alternatives = results[r];
        for (qsizetype a = 0; a < alternatives.size(); ++a) {
            body += "        {\n";
            if (a == 0)
                body += "          \"confidence\": 0.93,\n";
            body += "          \"transcript\": \"" + alternatives[a] + "\"\n        }";
            body += a + 1 < alternatives.size() ? ",\n" : "\n";
        }
        body += "      ],\n      \"final\": true\n    }";
        body += r + 1 < results.size() ? ",\n" : "\n";
    }
    return body + "  ]\n}\n";
}

// Example: {{"a","b"}} gives
// {"results":[{"final":true,"alternatives":[{"transcript":"a","confidence":0.88},{"transcript":"b"}]}],"result_index":0}.
QByteArray compactResults(const IBMFake::Results &results)
{
    QByteArray body = "{\"results\":[";
    for (qsizetype r = 0; r < results.size(); ++r) {
        body += r ? ",{\"final\":true,\"alternatives\":[" : "{\"final\":true,\"alternatives\":[";
        const QList<QByteArray> &alternatives = results[r];
        for (qsizetype a = 0; a < alternatives.size(); ++a) {
            body += a ? "," : "";
            body += "{\"transcript\":\"" + alternatives[a] + "\"";
            body += a == 0 ? ",\"confidence\":0.88}" : "}";
        }
        body += "]}";
    }
    return body + "],\"result_index\":0}";
}

} // namespace

IBMFake::IBMFake()
{
    // Replaces HttpsFake's own fallback, so requests without a route get a JSON 404 body instead.
    m_server.setFallback([](const FakeRequest &) {
        return FakeReply::json(404, R"({"code":404,"code_description":"Not Found","error":"Not Found"})");
    });
    // Registers the recognize route at once, so a fake that was never given an answer still
    // replies with an empty result.
    answer(silence());
}

void IBMFake::answer(const FakeReply &reply)
{
    // The lambda holds its own copy of reply and returns it for every recognize POST; other
    // methods on that path fall through to the 404.
    m_server.route("POST", RecognizePath, [reply](const FakeRequest &) { return reply; });
}

QByteArray IBMFake::recognized(const Results &results, Layout layout)
{
    switch (layout) {
    case Layout::Pretty:
        return prettyResults(results);
    case Layout::Compact:
        return compactResults(results);
    case Layout::AfterKeepAlive:
        // Forty blanks come before the JSON, so a client must skip leading whitespace before
        // parsing.
        return QByteArray(40, ' ') + prettyResults(results);
    }
    // Reached only for a Layout value outside the enumerators.
    return {};
}

FakeReply IBMFake::speech(const Results &results, Layout layout, const QByteArray &contentType)
{
    // Uses text() rather than json() so a test can choose the Content-Type the body is sent with.
    return FakeReply::text(200, recognized(results, layout), contentType);
}

FakeReply IBMFake::silence(Layout layout)
{
    return FakeReply::json(200, recognized({}, layout));
}

FakeReply IBMFake::unauthorized()
{
    return FakeReply::json(
        401, R"({"trace":"5f1e0b7c-9d2a-4c1e-8b3f-0a6d2e9c7b41","error":"Unauthorized",)"
             R"("more_info":"https://cloud.ibm.com/docs/watson?topic=watson-authorization","code":401})");
}

FakeReply IBMFake::badRequest(const QByteArray &error)
{
    return FakeReply::json(400, R"({"code":400,"code_description":"Bad Request","error":")" + error + "\"}");
}

FakeReply IBMFake::modelNotFound(const QByteArray &model)
{
    return FakeReply::json(404, R"({"code":404,"code_description":"Not Found","error":"Model )" + model +
                                    " not found\"}");
}

FakeReply IBMFake::serverError(int status)
{
    // The body is a small HTML page naming the status, sent as text/html, so a client expecting
    // JSON meets an error that is not JSON.
    return FakeReply::text(status, "<html><body><h1>" + QByteArray::number(status) + "</h1></body></html>",
                           "text/html");
}

FakeReply IBMFake::dropped(FakeReply::Drop when)
{
    // Gives the reply a non-empty body, so Drop::InBody has something to cut in half.
    FakeReply reply = speech({{"never arrives "}});
    reply.drop = when;
    return reply;
}
