// Measures how the process's peak memory grows while the HTTP client uploads large files as
// multipart bodies to a local sink that reads and discards them. A client that streams from
// disk grows by a small constant; one that copies the body into memory grows by its size.
//
//   upload_memory [megabytes...]     (default: 64 1024)

#include "platform/httpclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// ru_maxrss is the process's peak resident size in KiB on Linux; it never falls, so each reading
// shows only growth since the last.
long peakKibibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Accepts connections on a loopback port; for each, reads the head, discards Content-Length
// bytes of body and answers 200.
class DiscardingSink
{
public:
    // The zeroed address asks for port 0, so the kernel picks a free loopback port, read back by
    // getsockname; the thread starts only after m_port is set.
    DiscardingSink()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_listener, 4);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~DiscardingSink()
    {
        // Shutting the listener down makes the blocked accept fail, so serve() returns and join
        // does not hang.
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        // Connections are answered one at a time on this thread.
        for (;;) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            answer(connection);
            close(connection);
        }
    }

    static void answer(int connection)
    {
        std::string head;
        char buffer[1 << 16];
        // Negative means the request head has not yet been fully read.
        long long remaining = -1;
        for (;;) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            if (remaining < 0) {
                head.append(buffer, size_t(got));
                const size_t end = head.find("\r\n\r\n");
                if (end == std::string::npos)
                    continue;
                // Case-insensitive match; the number starts 15 characters on, right after the
                // colon. A head without the field counts as an empty body.
                const char *length = strcasestr(head.c_str(), "content-length:");
                remaining = length ? std::atoll(length + 15) : 0;
                // Body bytes that arrived with the head are already read: a 300-byte buffer whose
                // blank line starts at 246 holds 50, so Content-Length 1000 leaves 950.
                remaining -= static_cast<long long>(head.size() - end - 4);
            } else {
                remaining -= got;
            }
            if (remaining <= 0)
                break;
        }
        // The length passed to send drops the array's terminating NUL.
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        send(connection, reply, sizeof reply - 1, 0);
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Each argument after the program name is a size in MiB.
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("64"), QStringLiteral("1024")};

    QTemporaryDir folder;
    DiscardingSink sink;
    HttpClient::Options options;
    options.connectTo.append({QString(), 0, QStringLiteral("127.0.0.1"), sink.port()});
    const HttpClient client(options);

    std::printf("%10s %16s %16s\n", "upload MiB", "peak before KiB", "peak after KiB");
    for (const QString &size : sizes) {
        // For example, "64" gives 67108864 bytes; text that is not a number gives 0.
        const qint64 bytes = size.toLongLong() * 1024 * 1024;
        const QString path = folder.filePath(QStringLiteral("upload-%1.wav").arg(size));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) // sparse: costs no disk
            return 1;
        file.close();

        HttpRequest request;
        request.method = QByteArrayLiteral("POST");
        request.url = QStringLiteral("http://upload.invalid/");
        request.setMultipart({HttpFormPart::field(QByteArrayLiteral("model"), QByteArrayLiteral("whisper-1")),
                              HttpFormPart::file(QByteArrayLiteral("file"), path)});
        // Since the peak never falls, a later size's "before" already holds any earlier upload's
        // growth.
        const long before = peakKibibytes();
        const HttpResponse response = client.send(request);
        std::printf("%10s %16ld %16ld   (status %d)\n", qPrintable(size), before, peakKibibytes(),
                    response.status);
        QFile::remove(path);
    }
    return 0;
}
