#pragma once

#include "platform/httpclient.h"
#include "transcription/outcome.h"

#include <QString>
#include <qcoro/qcorotask.h>

class JobControl;

// The IBM Watson recognize exchange, without any window: what is sent and how the answer reads.

struct IBMRecognitionInput
{
    QString address; // the service instance's URL as typed
    QString key;     // sent exactly as typed
    QString model;   // e.g. "en-US_Multimedia"
    QString path;    // the file to upload
};

// address + "/v1/recognize?model=" + model, without blanks and control characters at both ends
// and one trailing '/'. An address without a scheme gets https, as the key goes with it.
QString IBMRecognizeUrl(const QString &address, const QString &model);

HttpRequest BuildIBMRequest(const IBMRecognitionInput &input);

// Any status below 500 is read by its content: the transcript of every alternative of every
// result, in order and joined by '\n', is a Transcript; an empty "results" array is NoSpeech;
// anything else (the service's own refusals among it) is ServiceRefused with the whole answer.
// A status of 500 or more is ServiceRefused.
TranscriptionOutcome ReadIBMAnswer(const HttpResponse &response);

// Uploads the file and reads the answer, as ExchangeWithService does. An address that is not
// https is refused before anything is sent.
QCoro::Task<TranscriptionOutcome> SendIBMRecognition(HttpClient::Options client, IBMRecognitionInput input,
                                                     JobControl &control, HttpProgressCallback progress = {});
