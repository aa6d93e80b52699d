#pragma once

#include "support/httpsfake.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An IBM Watson Speech to Text instance on an HttpsFake: a POST to the instance's recognize
// resource gets the answer set with answer(); any other request gets the service's 404.
class IBMFake
{
public:
    // An instance in London, named the way the service names its instances.
    static const QString InstanceUrl;
    static const QByteArray RecognizePath; // of that instance

    IBMFake();

    void answer(const FakeReply &reply);
    HttpsFake &server() { return m_server; }

    enum class Layout
    {
        Pretty,        // two-space indent, one key per line, as the service's examples
        Compact,       // one line, other key order: "transcript" before "confidence"
        AfterKeepAlive // pretty, after the blanks the service sends while it works
    };

    // One entry per result, each with its alternatives' transcripts as they stand between the
    // JSON quotes (escapes written out).
    using Results = QList<QList<QByteArray>>;
    static QByteArray recognized(const Results &results, Layout layout);

    static FakeReply speech(const Results &results, Layout layout = Layout::Pretty,
                            const QByteArray &contentType = QByteArrayLiteral("application/json"));
    static FakeReply silence(Layout layout = Layout::Pretty);
    static FakeReply unauthorized();
    static FakeReply badRequest(const QByteArray &error);
    static FakeReply modelNotFound(const QByteArray &model);
    static FakeReply serverError(int status);
    static FakeReply dropped(FakeReply::Drop when);

private:
    HttpsFake m_server;
};
