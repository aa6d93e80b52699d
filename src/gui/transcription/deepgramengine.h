#pragma once

#include "platform/httpclient.h"
#include "transcription/deepgramrequest.h"

#include <qcoro/qcorotask.h>

class JobControl;

// Sends the file and gives the first transcript, possibly empty. A refusal or a failed exchange is
// thrown with what the service or the connection said; so are a Stop and a file that cannot be
// read for the upload.
QCoro::Task<QString> RequestDeepgramTranscription(HttpClient::Options client,
                                                  DeepgramTranscriptionInput input, JobControl &control,
                                                  HttpProgressCallback progress);
