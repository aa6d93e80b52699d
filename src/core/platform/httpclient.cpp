/*
 * Hands each request to a separately loaded transfer module. send() packs pointers to the options,
 * request, progress callback and cancel state into an HttpExchange, lets the module fill it in,
 * then throws on this side whatever the module recorded. The module is resolved on first use.
 */
#include "platform/httpclient.h"

#include "platform/httptransport.h"
#include "platform/modules.h"

namespace {

// The transfer module, loaded on the first request and kept for the rest of the run.
const HttpModuleEntries &transferModule()
{
    // A static local is initialised once, even across threads; if the lambda throws, it is not
    // initialised, so the next call tries to load the module again.
    static const HttpModuleEntries *const entries = []() -> const HttpModuleEntries * {
        QString problem;
        const auto entry = reinterpret_cast<HttpEntriesFunction>(
            ResolveModuleEntry(QStringLiteral("http"), HttpEntriesEntry, &problem));
        if (!entry)
            throw HttpError(HttpError::Kind::Transport, problem);
        return entry();
    }();
    return *entries;
}

} // namespace

HttpClient::HttpClient() : HttpClient(Options()) {}

HttpClient::HttpClient(Options options) : m_options(std::move(options)) {}

QString HttpClient::tlsLibrary()
{
    QString name;
    transferModule().tlsLibrary(&name);
    return name;
}

HttpResponse HttpClient::send(const HttpRequest &request, const HttpProgressCallback &progress,
                              const CancelToken &cancel) const
{
    HttpExchange exchange;
    exchange.options = &m_options;
    exchange.request = &request;
    exchange.progress = &progress;
    exchange.cancel = &cancel;
    // These pointers stay valid only while send() runs, because every argument outlives the call.
    exchange.cancelState = cancel.m_state.get();
    transferModule().send(&exchange);
    // This is checked before `failure` so that an exception from the progress callback reaches the
    // caller with its own type.
    if (exchange.otherError)
        std::rethrow_exception(exchange.otherError);
    if (exchange.failure)
        throw HttpError(exchange.failure->kind, exchange.failure->message);
    return std::move(exchange.response);
}
