#pragma once

#include "support/httpsfake.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The maker's web service on 127.0.0.1: one HTTPS listener that takes the connections meant for
// https://<maker host> and one plain HTTP listener for http://, each answering the check and
// feedback paths with what the test set. A path without an answer gets 404.
class MakerFake
{
public:
    MakerFake();

    HttpsFake &https() { return m_https; }
    HttpsFake &http() { return m_http; }

    // A client that trusts the HTTPS listener and sends port 443 there and port 80 to the other.
    HttpClient::Options clientOptions() const;

    void answer(HttpsFake::Scheme scheme, const QByteArray &path, const FakeReply &reply);
    void answerBoth(const QByteArray &path, const FakeReply &reply);

    // The requests of both listeners to that path, https first.
    QList<FakeRequest> requestsTo(const QByteArray &path) const;

    // A check answer as the service writes it: version, url, three lines the application does
    // not read, then the notice; each in its tag, joined by `lineEnd`.
    static QByteArray checkAnswer(const QByteArray &version, const QByteArray &url,
                                  const QByteArray &important = {}, const QByteArray &lineEnd = "\r\n");
    // A 200 answer with that body, as text/plain in UTF-8.
    static FakeReply ok(const QByteArray &body);
    // The same answer with its body gzip-compressed and marked so.
    static FakeReply gzipped(const QByteArray &body);

    // The lines "name=value" of a form body, decoded.
    static QStringList decodedFields(const QByteArray &body);

private:
    HttpsFake m_https;
    HttpsFake m_http;
};
