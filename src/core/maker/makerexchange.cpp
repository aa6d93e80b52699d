/*
 * Runs form posts on a worker through OffThread, trying the maker's https address before its plain
 * http one. The control's cancel token goes into the worker's lambda, so a Stop reaches the
 * blocking PostFormFields. The fallback re-sends the same lines and reports through overHttp which
 * transport answered.
 */
#include "maker/makerexchange.h"

#include "app/endpoints.h"
#include "jobs/offthread.h"
#include "maker/formpost.h"

QCoro::Task<QString> PostFormFieldsOffThread(QString address, QStringList lines, int timeoutMs,
                                             HttpClient::Options client, JobControl &control)
{
    // The lambda owns its address, lines, client and token, so the worker uses none of the
    // coroutine's parameters.
    OffThread<QString> post(control, [address = std::move(address), lines = std::move(lines), timeoutMs,
                                      client = std::move(client), cancel = control.cancelToken()] {
        return PostFormFields(address, lines, timeoutMs, client, cancel);
    });
    co_return co_await post;
}

QCoro::Task<QString> PostToMakerWithFallback(QString path, QStringList lines, int timeoutMs,
                                             HttpClient::Options client, JobControl &control, bool *overHttp)
{
    // Cleared first, so the flag reads false when both attempts throw or the https attempt
    // answers.
    if (overHttp)
        *overHttp = false;
    const QString https = Endpoints::MakerAddress(QStringLiteral("https"), path);
    try {
        co_return co_await PostFormFieldsOffThread(https, lines, timeoutMs, client, control);
    } catch (const HttpError &error) {
        // Every kind of HttpError other than Cancelled is swallowed here and leads to the http
        // attempt. An https answer ends the coroutine through the co_return inside the try.
        if (error.kind() == HttpError::Kind::Cancelled)
            throw;
    }
    const QString http = Endpoints::MakerAddress(QStringLiteral("http"), path);
    // Errors from this second attempt propagate as they are, a cancellation among them.
    QString answer = co_await PostFormFieldsOffThread(http, lines, timeoutMs, client, control);
    // Set only once the http answer has arrived, never when this attempt throws.
    if (overHttp)
        *overHttp = true;
    co_return answer;
}
