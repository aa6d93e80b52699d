// libcurl is opened when the first request is made, not when the program starts. With the
// thirty-odd libraries it brings along (LDAP, Kerberos, SSH, RTMP, GnuTLS...) it cost several
// milliseconds before main() could run, and the window needs none of it. The executable
// does not link it: these definitions of the libcurl functions the HTTP client calls forward
// to the library, opened once on first use, from whichever thread comes first.

#include "platform/httpclient.h"

#include <cstdarg>
#include <curl/curl.h>
#include <dlfcn.h>

namespace {

// The name libcurl has carried since 7.16, the one the linker would have recorded.
constexpr char LibraryName[] = "libcurl.so.4";

// X-macro listing each libcurl function forwarded here. One list both declares the pointers in
// Library and resolves them with dlsym, so a name added here gets both; it also needs a forwarding
// definition below.
#define VOXTREL_CURL_FUNCTIONS(X)                                                                            \
    X(curl_global_init)                                                                                      \
    X(curl_version_info)                                                                                     \
    X(curl_free)                                                                                             \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_strerror)                                                                                    \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_multi_init)                                                                                       \
    X(curl_multi_add_handle)                                                                                 \
    X(curl_multi_remove_handle)                                                                              \
    X(curl_multi_perform)                                                                                    \
    X(curl_multi_poll)                                                                                       \
    X(curl_multi_wakeup)                                                                                     \
    X(curl_multi_info_read)                                                                                  \
    X(curl_multi_strerror)                                                                                   \
    X(curl_multi_cleanup)                                                                                    \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)                                                                                   \
    X(curl_mime_init)                                                                                        \
    X(curl_mime_addpart)                                                                                     \
    X(curl_mime_name)                                                                                        \
    X(curl_mime_data)                                                                                        \
    X(curl_mime_filedata)                                                                                    \
    X(curl_mime_filename)                                                                                    \
    X(curl_mime_type)                                                                                        \
    X(curl_mime_free)                                                                                        \
    X(curl_url)                                                                                              \
    X(curl_url_set)                                                                                          \
    X(curl_url_get)                                                                                          \
    X(curl_url_cleanup)

struct Library
{
    Library()
    {
        // RTLD_NOW resolves libcurl's own dependencies at once, so a broken install fails here and
        // not halfway through a request. RTLD_LOCAL keeps its symbols from resolving libraries
        // loaded later.
        void *handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Every pointer then stays null, and the loader's reason, kept in failure, makes
            // curl() throw.
            failure = QString::fromLocal8Bit(dlerror());
            return;
        }
// Only the first missing function is named in failure; the others are still looked up, and each
// one absent stays null.
#define VOXTREL_RESOLVE(name)                                                                                \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                           \
    if (!name && failure.isEmpty())                                                                          \
        failure = QStringLiteral("%1 lacks %2").arg(QLatin1String(LibraryName), QLatin1String(#name));
        VOXTREL_CURL_FUNCTIONS(VOXTREL_RESOLVE)
#undef VOXTREL_RESOLVE
    }

// decltype(&::name) gives each pointer the type of curl.h's own declaration, so the forwarders
// call it with the exact signature the header declares.
#define VOXTREL_POINTER(name) decltype(&::name) name = nullptr;
    VOXTREL_CURL_FUNCTIONS(VOXTREL_POINTER)
#undef VOXTREL_POINTER

    QString failure; // empty once every function is found
};

// The library ready for a call; throws when it cannot be used, which a request reports as
// its failure. Whatever is released or woken came from the library, so those calls never throw.
const Library &curl()
{
    // Function-local static: built once, on the first call. A failed load is kept, not retried, so
    // every later call throws the same error.
    static const Library library;
    if (!library.failure.isEmpty())
        throw HttpError(HttpError::Kind::Transport,
                        QStringLiteral("The HTTP library cannot be loaded: %1").arg(library.failure));
    return library;
}

} // namespace

// The names are in parentheses so that curl.h's function-like macros leave them alone.
extern "C" {

// Each forwarder calls curl() first. When the library cannot be used, it throws HttpError instead
// of returning libcurl's error code.
CURLcode(curl_global_init)(long flags)
{
    return curl().curl_global_init(flags);
}

curl_version_info_data *(curl_version_info)(CURLversion version)
{
    return curl().curl_version_info(version);
}

// Takes memory libcurl handed out, such as the text from curl_url_get, and gives it back to the
// same loaded library.
void(curl_free)(void *pointer)
{
    curl().curl_free(pointer);
}

// A null return still means libcurl could not make a handle; an unusable library shows as the
// throw instead.
CURL *(curl_easy_init)()
{
    return curl().curl_easy_init();
}

// The one value after the option is passed on with the type its option number says.
CURLcode(curl_easy_setopt)(CURL *handle, CURLoption option, ...)
{
    // The library is fetched before va_start, so a throw never leaves a va_list without its
    // va_end.
    const Library &library = curl();
    va_list values;
    va_start(values, option);
    CURLcode result;
    // The option number's range names the argument's type. A long-range option such as
    // CURLOPT_TIMEOUT_MS is read as long. CURLOPT_URL is read as a data pointer,
    // CURLOPT_WRITEFUNCTION as a function pointer, CURLOPT_POSTFIELDSIZE_LARGE as curl_off_t, and
    // blob options again as a pointer.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = library.curl_easy_setopt(handle, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = library.curl_easy_setopt(handle, option, va_arg(values, void *));
    else if (option < CURLOPTTYPE_OFF_T)
        result = library.curl_easy_setopt(handle, option, va_arg(values, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = library.curl_easy_setopt(handle, option, va_arg(values, curl_off_t));
    else
        result = library.curl_easy_setopt(handle, option, va_arg(values, void *));
    // Every branch falls through to here, so va_end always pairs with va_start.
    va_end(values);
    return result;
}

// Every kind of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL *handle, CURLINFO info, ...)
{
    // As in curl_easy_setopt, a throw can happen only before va_start.
    const Library &library = curl();
    va_list values;
    va_start(values, info);
    // Only the first argument after info is read and passed on; any further ones are ignored.
    const CURLcode result = library.curl_easy_getinfo(handle, info, va_arg(values, void *));
    va_end(values);
    return result;
}

// The text belongs to libcurl, and the caller does not free it.
const char *(curl_easy_strerror)(CURLcode code)
{
    return curl().curl_easy_strerror(code);
}

void(curl_easy_cleanup)(CURL *handle)
{
    curl().curl_easy_cleanup(handle);
}

CURLM *(curl_multi_init)()
{
    // A null return means libcurl could not allocate the multi handle.
    return curl().curl_multi_init();
}

CURLMcode(curl_multi_add_handle)(CURLM *multi, CURL *easy)
{
    // Both handles were made through these forwarders, so both come from the one loaded library.
    return curl().curl_multi_add_handle(multi, easy);
}

CURLMcode(curl_multi_remove_handle)(CURLM *multi, CURL *easy)
{
    return curl().curl_multi_remove_handle(multi, easy);
}

CURLMcode(curl_multi_perform)(CURLM *multi, int *running)
{
    // running receives how many transfers are still in progress; the forwarder adds only the load
    // check.
    return curl().curl_multi_perform(multi, running);
}

CURLMcode(curl_multi_poll)(CURLM *multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                           int *ready)
{
    // extra and extraCount pass through unchanged. timeoutMs caps the sleep, and curl_multi_wakeup
    // from another thread ends it early.
    return curl().curl_multi_poll(multi, extra, extraCount, timeoutMs, ready);
}

CURLMcode(curl_multi_wakeup)(CURLM *multi)
{
    // Reached from whichever thread cancels. Once built, the static Library is only read, so this
    // call needs no lock of its own.
    return curl().curl_multi_wakeup(multi);
}

CURLMsg *(curl_multi_info_read)(CURLM *multi, int *queued)
{
    // Returns null once no message is left; queued receives how many remain after the one
    // returned.
    return curl().curl_multi_info_read(multi, queued);
}

const char *(curl_multi_strerror)(CURLMcode code)
{
    return curl().curl_multi_strerror(code);
}

CURLMcode(curl_multi_cleanup)(CURLM *multi)
{
    // The easy handles should already be removed from the multi handle; this call only forwards.
    return curl().curl_multi_cleanup(multi);
}

curl_slist *(curl_slist_append)(curl_slist *list, const char *line)
{
    // Returns the grown list, or null when allocation fails. The caller must then keep the list
    // passed in.
    return curl().curl_slist_append(list, line);
}

void(curl_slist_free_all)(curl_slist *list)
{
    curl().curl_slist_free_all(list);
}

curl_mime *(curl_mime_init)(CURL *easy)
{
    return curl().curl_mime_init(easy);
}

curl_mimepart *(curl_mime_addpart)(curl_mime *mime)
{
    return curl().curl_mime_addpart(mime);
}

CURLcode(curl_mime_name)(curl_mimepart *part, const char *name)
{
    return curl().curl_mime_name(part, name);
}

// size is passed on as given, so data need not end in a null byte.
CURLcode(curl_mime_data)(curl_mimepart *part, const char *data, size_t size)
{
    return curl().curl_mime_data(part, data, size);
}

// Only the path is handed over; libcurl reads the file later, as the request is sent.
CURLcode(curl_mime_filedata)(curl_mimepart *part, const char *path)
{
    return curl().curl_mime_filedata(part, path);
}

CURLcode(curl_mime_filename)(curl_mimepart *part, const char *name)
{
    return curl().curl_mime_filename(part, name);
}

CURLcode(curl_mime_type)(curl_mimepart *part, const char *type)
{
    return curl().curl_mime_type(part, type);
}

void(curl_mime_free)(curl_mime *mime)
{
    curl().curl_mime_free(mime);
}

CURLU *(curl_url)()
{
    return curl().curl_url();
}

// flags pass through unchanged, so options such as URL-encoding reach libcurl as the caller chose
// them.
CURLUcode(curl_url_set)(CURLU *url, CURLUPart part, const char *text, unsigned int flags)
{
    return curl().curl_url_set(url, part, text, flags);
}

// On success, *text holds a string libcurl allocated; it goes back through curl_free.
CURLUcode(curl_url_get)(CURLU *url, CURLUPart part, char **text, unsigned int flags)
{
    return curl().curl_url_get(url, part, text, flags);
}

void(curl_url_cleanup)(CURLU *url)
{
    // Frees the handle along with the parts set on it.
    curl().curl_url_cleanup(url);
}

} // extern "C"
