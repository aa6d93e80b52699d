#pragma once

#include "platform/httpclient.h"
#include "transcription/outcome.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class JobControl;

// The OpenAI transcription exchange, without any window: what is sent and how the answer reads.

constexpr qint64 OpenAISizeLimit = 26'214'400; // the service refuses larger bodies

struct OpenAITranscriptionInput
{
    QString key;         // sent exactly as typed
    QString temperature; // already checked with ParseOpenAITemperature; empty: not sent
    QString path;        // the file to upload
    QString language;    // empty: the service detects it
};

// The temperature as it is sent ("0.2", from "0.2" or "0,2"), an empty text for an empty box (no
// temperature is sent), or nothing when the text is not a number from 0 to 1.
std::optional<QString> ParseOpenAITemperature(const QString &text);

HttpRequest BuildOpenAIRequest(const OpenAITranscriptionInput &input);

// Status 200: the "text" member of the JSON object, or RequestFailed when the body is not a JSON
// object or holds no string "text". Any other status: ServiceRefused.
TranscriptionOutcome ReadOpenAIAnswer(const HttpResponse &response);

// Uploads the file and reads the answer, as ExchangeWithService does.
QCoro::Task<TranscriptionOutcome> SendOpenAITranscription(HttpClient::Options client,
                                                          OpenAITranscriptionInput input, JobControl &control,
                                                          HttpProgressCallback progress = {});
