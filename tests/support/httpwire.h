#pragma once

#include "support/httpsfake.h"

#include <QByteArray>
#include <QList>

// Reading HTTP/1.x messages as they arrived on the wire, for the fakes.

// First header of that name (case ignored), or a null QByteArray.
QByteArray HeaderValue(const HttpHeaders &headers, const QByteArray &name);

// "Name: value" lines; values keep trailing blanks, so a test sees what the client sent.
HttpHeaders ParseHeaderLines(const QList<QByteArray> &lines);

// A parameter of a header value such as `form-data; name="file"; filename="a b.wav"`.
bool HeaderParameter(const QByteArray &value, const QByteArray &name, QByteArray *out);

// The entity of a body sent with chunked transfer coding.
QByteArray Dechunk(const QByteArray &wire);

// The parts of a multipart/form-data body, in order; empty when the type names no boundary.
QList<FakePart> ParseMultipart(const QByteArray &contentType, const QByteArray &body);
