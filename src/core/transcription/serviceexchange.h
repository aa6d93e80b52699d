#pragma once

#include "platform/httpclient.h"
#include "transcription/outcome.h"

#include <functional>
#include <qcoro/qcorotask.h>

class JobControl;

// Sends one request on a worker thread while the job waits; the control's Stop cancels it.
// The response comes back whatever its status; failures of the exchange are thrown as HttpError.
QCoro::Task<HttpResponse> SendOffThread(HttpClient::Options client, HttpRequest request, JobControl &control,
                                        HttpProgressCallback progress = {});

// Sends one request and reads its answer with `read`. A failed exchange becomes RequestFailed,
// except a Stop (HttpError::Kind::Cancelled) and a body file that cannot be opened
// (HttpError::Kind::File), which are thrown to the job.
QCoro::Task<TranscriptionOutcome>
ExchangeWithService(HttpClient::Options client, HttpRequest request, JobControl &control,
                    HttpProgressCallback progress,
                    std::function<TranscriptionOutcome(const HttpResponse &)> read);
