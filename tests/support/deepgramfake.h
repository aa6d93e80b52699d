#pragma once

#include "support/httpsfake.h"

#include <QByteArray>
#include <QList>

// The Deepgram pre-recorded service on 127.0.0.1: an HttpsFake whose listen resource answers
// with the reply a test chose, made here the way the service writes its answers.
class DeepgramFake
{
public:
    static const QByteArray ListenPath; // "/v1/listen"

    // How a success body is laid out; the service's own examples differ in both.
    enum class Layout
    {
        Compact,      // one line; metadata first, "transcript" first in each alternative
        Pretty,       // two-space indents, one member a line
        ResultsFirst, // one line; results before metadata, "transcript" after the words
    };

    DeepgramFake();

    HttpsFake &server() { return m_server; }
    HttpClient::Options clientOptions() const { return m_server.clientOptions(); }

    // Every later request to the listen resource gets this reply.
    void answer(const FakeReply &reply);

    // A success with these channels, each a list of its alternatives' transcripts. A transcript
    // goes into the JSON text as it stands, so a test writes its escapes (\" or \u00e9) itself.
    static FakeReply transcripts(const QList<QList<QByteArray>> &channels, Layout layout = Layout::Compact,
                                 const QByteArray &contentType = QByteArrayLiteral("application/json"));
    static FakeReply transcript(const QByteArray &text, Layout layout = Layout::Compact);
    // Audio in which nobody speaks: one alternative with an empty transcript and no words.
    static FakeReply silence();

    // The service's refusal for that status: a JSON error body (err_code, err_msg, request_id)
    // for 400, 401, 402, 403, 429 and 504; an HTML page for 502; no body for 503; plain text else.
    static FakeReply refusal(int status);
    // A redirect to `location`, with a short HTML body.
    static FakeReply redirect(int status, const QByteArray &location);
    // The connection closes before the answer, or halfway through its body.
    static FakeReply dropped(FakeReply::Drop when);

private:
    HttpsFake m_server;
};
