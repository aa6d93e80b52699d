#pragma once

// Between HttpClient and the module that carries out its transfers (libvoxtrel-http): the one
// call that crosses, and the cancellation state both sides see.

#include "platform/httpclient.h"

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct CancelToken::State
{
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    // One for each running transfer: ends its wait for the network at once.
    std::vector<std::function<void()> *> wakers;
};

// One exchange. The module fills in the response or what went wrong; the caller throws it again
// on its own side, so no exception of the module's crosses into the application.
struct HttpExchange
{
    struct Failure
    {
        HttpError::Kind kind;
        QString message;
    };

    const HttpClient::Options *options = nullptr;
    const HttpRequest *request = nullptr;
    const HttpProgressCallback *progress = nullptr;
    const CancelToken *cancel = nullptr;
    CancelToken::State *cancelState = nullptr;

    HttpResponse response;
    std::optional<Failure> failure;
    std::exception_ptr otherError; // thrown by the progress callback, or out of memory
};

// The module's entry points, looked up by these names.
using HttpSendFunction = void (*)(HttpExchange *exchange);
using HttpTlsLibraryFunction = void (*)(QString *name);
inline constexpr char HttpSendEntry[] = "voxtrel_http_send";
inline constexpr char HttpTlsLibraryEntry[] = "voxtrel_http_tls_library";
