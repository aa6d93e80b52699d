#pragma once

#include "platform/httpclient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small form posts to the maker's web service: field lines "name=value" go out as an
// application/x-www-form-urlencoded body and the answer comes back as text.

enum class FormTransport
{
    Https, // an address beginning with "https://", case ignored
    Plain  // any other address
};

FormTransport TransportFor(const QString &address);

// One name or value as HTML forms send it: UTF-8, with letters, digits and "*-._" kept,
// a space as "+" and every other byte as "%XX" (upper-case hexadecimal).
QByteArray EncodeFormComponent(const QString &text);

// The body for the lines, each split at its first '='. A line without '=', or starting with
// one, is left out over https and encoded whole over the plain transport.
QByteArray EncodeFormFields(const QStringList &lines, FormTransport transport);

// Posts the lines and returns the answer. Over https: HTTP/1.1, "Connection: close", a charset
// in the Content-Type, gzip inflated, any status an answer, UTF-8 unless the answer names its
// charset. Otherwise: HTTP/1.0, a status of 400 or more is an error, ISO-8859-1 unless named.
// `timeoutMs` bounds both the connection and the wait for the answer. Blocks: call it from a
// worker. Throws HttpError.
QString PostFormFields(const QString &address, const QStringList &lines, int timeoutMs,
                       const HttpClient::Options &client = {}, const CancelToken &cancel = CancelToken());

// The largest answer kept; the service's answers are a few short lines.
constexpr qint64 MaxFormAnswerBytes = 4 * 1024 * 1024;
