/*
 * Runs one HTTP exchange for a job. SendOffThread moves the blocking HttpClient::send into an
 * OffThread task. ExchangeWithService turns that exchange's failures into outcomes before the
 * engine's reader sees the response.
 */
#include "transcription/serviceexchange.h"

#include "jobs/offthread.h"

QCoro::Task<HttpResponse> SendOffThread(HttpClient::Options client, HttpRequest request, JobControl &control,
                                        HttpProgressCallback progress)
{
    OffThread<HttpResponse> exchange(
        control,
        [client = std::move(client), request = std::move(request), progress = std::move(progress),
         cancel = control.cancelToken()] { return HttpClient(client).send(request, progress, cancel); });
    co_return co_await exchange;
}

QCoro::Task<TranscriptionOutcome>
ExchangeWithService(HttpClient::Options client, HttpRequest request, JobControl &control,
                    HttpProgressCallback progress,
                    std::function<TranscriptionOutcome(const HttpResponse &)> read)
{
    HttpResponse response;
    try {
        response =
            co_await SendOffThread(std::move(client), std::move(request), control, std::move(progress));
    } catch (const HttpError &error) {
        if (error.kind() == HttpError::Kind::Cancelled || error.kind() == HttpError::Kind::File)
            throw;
        co_return RequestFailed{error.message()};
    }
    // The reader sees every status, since only a failed exchange throws. Each engine's reader
    // alone decides what a status means.
    co_return read(response);
}
