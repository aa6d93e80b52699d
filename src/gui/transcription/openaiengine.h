#pragma once

#include "platform/httpclient.h"
#include "transcription/openairequest.h"

#include <qcoro/qcorotask.h>

class JobControl;

// Sends the file and gives the transcript. An answer that is not one is shown in a box here and
// gives an empty text; a Stop and a file that cannot be read for the upload are thrown to the job.
QCoro::Task<QString> RequestOpenAITranscription(HttpClient::Options client, OpenAITranscriptionInput input,
                                                JobControl &control, HttpProgressCallback progress);
