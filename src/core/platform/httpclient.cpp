#include "platform/httpclient.h"

#include "platform/httptransport.h"
#include "platform/modules.h"

namespace {

// The transfer module, loaded once on the first request and kept for the rest of the run.
struct TransferModule
{
    HttpSendFunction send = nullptr;
    HttpTlsLibraryFunction tlsLibrary = nullptr;
    QString problem; // why it could not be loaded
};

TransferModule loadTransferModule()
{
    TransferModule module;
    module.send = reinterpret_cast<HttpSendFunction>(
        ResolveModuleEntry(QStringLiteral("http"), HttpSendEntry, &module.problem));
    module.tlsLibrary = reinterpret_cast<HttpTlsLibraryFunction>(
        ResolveModuleEntry(QStringLiteral("http"), HttpTlsLibraryEntry, &module.problem));
    if (!module.tlsLibrary)
        module.send = nullptr;
    return module;
}

const TransferModule &transferModule()
{
    static const TransferModule module = loadTransferModule();
    if (!module.send)
        throw HttpError(HttpError::Kind::Transport, module.problem);
    return module;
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
    exchange.cancelState = cancel.m_state.get();
    transferModule().send(&exchange);
    if (exchange.otherError)
        std::rethrow_exception(exchange.otherError);
    if (exchange.failure)
        throw HttpError(exchange.failure->kind, exchange.failure->message);
    return std::move(exchange.response);
}
