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

struct HttpModuleEntries
{
    void (*send)(HttpExchange *exchange);
    // Name and version of the TLS library that curl uses.
    void (*tlsLibrary)(QString *name);
};

// The module's one entry point, looked up by this name, hands out the others.
using HttpEntriesFunction = const HttpModuleEntries *(*)();
inline constexpr char HttpEntriesEntry[] = "voxtrel_http_entries";
