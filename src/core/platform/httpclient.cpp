#include "platform/httpclient.h"

#include "platform/httptransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

// The transfer module, loaded once on the first request and kept for the rest of the run.
struct TransferModule
{
    HttpSendFunction send = nullptr;
    HttpTlsLibraryFunction tlsLibrary = nullptr;
    QString problem; // why it could not be loaded
};

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Beside the executable (a portable copy), else where an installed copy keeps its modules,
// which is also where a build puts it for every program of the build.
QStringList moduleFolders()
{
    const QDir beside(executableFolder());
    return {beside.path(), QDir::cleanPath(beside.filePath(QStringLiteral(VOXTREL_MODULE_FOLDER)))};
}

TransferModule loadTransferModule()
{
    TransferModule module;
    QStringList tried;
    for (const QString &folder : moduleFolders()) {
        QLibrary library(QDir(folder).filePath(QStringLiteral("voxtrel-http")));
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            tried << library.errorString();
            continue;
        }
        module.send = reinterpret_cast<HttpSendFunction>(library.resolve(HttpSendEntry));
        module.tlsLibrary = reinterpret_cast<HttpTlsLibraryFunction>(library.resolve(HttpTlsLibraryEntry));
        if (module.send && module.tlsLibrary)
            return module;
        tried << library.errorString();
        module = {};
    }
    module.problem = QStringLiteral("The HTTP module of this application cannot be loaded: %1")
                         .arg(tried.join(QStringLiteral("; ")));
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
