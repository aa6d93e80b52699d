#pragma once

#include "answerwriter.h"
#include "platform/httpclient.h"
#include "transcription/outcome.h"

// What the service answer targets share: the answer as it arrives, and outcomes in messages.

// An answer of this status whose body is `json`, sent in a charset and announced by a
// Content-Type the input picks; nothing when that charset cannot hold the text.
std::optional<HttpResponse> JsonAnswer(FuzzInput &in, int status, const QString &json);

// Any answer at all: a status from 0 to 999, a Content-Type (or none) and a body, all raw.
HttpResponse RawAnswer(FuzzInput &in);

QString Describe(const TranscriptionOutcome &outcome);
QString Describe(const HttpResponse &response);

// A refusal carries the answer as it came: its status, status line and decoded body.
bool CarriesTheAnswer(const TranscriptionOutcome &outcome, const HttpResponse &response);
