#pragma once

#include "platform/httpclient.h"
#include "transcription/outcome.h"

#include <QString>
#include <qcoro/qcorotask.h>

class JobControl;

// The Deepgram pre-recorded exchange, without any window: the file goes up as the raw body and
// the first transcript of the JSON answer comes back.

struct DeepgramTranscriptionInput
{
    QString key;      // sent exactly as typed
    QString path;     // the file to upload
    QString language; // "en-US"; empty: none sent, the service's default applies
};

// The model that serves this language: "nova-3" where it does, else an older one that does.
QString DeepgramModelFor(const QString &language);

HttpRequest BuildDeepgramRequest(const DeepgramTranscriptionInput &input);

// results.channels[0].alternatives[0].transcript of a JSON answer, decoded; an empty text when
// the answer is not such JSON or holds no such string.
QString ExtractFirstTranscript(const QString &answer);

// A 2xx answer: its first transcript (possibly empty). Any other status: ServiceRefused.
TranscriptionOutcome ReadDeepgramAnswer(const HttpResponse &response);

// What a refusal says: the status line, then the service's "err_msg" when the body has one, else
// the body itself when it is not blank.
QString DescribeDeepgramRefusal(const ServiceRefused &refused);

// Uploads the file and reads the answer, as ExchangeWithService does.
QCoro::Task<TranscriptionOutcome> SendDeepgramTranscription(HttpClient::Options client,
                                                            DeepgramTranscriptionInput input,
                                                            JobControl &control,
                                                            HttpProgressCallback progress = {});
