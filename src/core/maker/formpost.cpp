/*
 * Turns "name=value" lines into an urlencoded body and posts it through HttpClient, letting the
 * address's scheme pick the transport. TransportFor makes that choice, and EncodeFormFields builds
 * the body from EncodeFormComponent pieces. PostFormFields sets the HTTP version, headers,
 * decompression and status handling for that transport, then decodes the answer.
 */
#include "maker/formpost.h"

FormTransport TransportFor(const QString &address)
{
    return address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? FormTransport::Https
                                                                              : FormTransport::Plain;
}

QByteArray EncodeFormComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray encoded;
    // Reserves the worst case, in which every byte becomes three characters.
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The tests run on the unsigned byte, so UTF-8 lead and continuation bytes (0x80 and up)
        // are never kept. For example, "é" is C3 A9 and goes out as "%C3%A9".
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                          byte == '_';
        if (kept) {
            encoded.append(c);
        } else if (byte == ' ') {
            encoded.append('+');
        } else {
            encoded.append('%');
            // The high nibble, then the low one: '/' (0x2F) becomes "%2F".
            encoded.append(hex[byte >> 4]);
            encoded.append(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

QByteArray EncodeFormFields(const QStringList &lines, FormTransport transport)
{
    QList<QByteArray> pairs;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 when there is no '=' and 0 for a leading '=', and both land here. For
        // example, "=x" becomes "%3Dx" over the plain transport but is dropped over https.
        if (equals <= 0) {
            if (transport == FormTransport::Plain)
                pairs.append(EncodeFormComponent(line));
            continue;
        }
        // Only the first '=' splits the line, and any later one is encoded into the value: "a=b=c"
        // gives "a=b%3Dc".
        pairs.append(EncodeFormComponent(line.left(equals)) + '=' +
                     EncodeFormComponent(line.mid(equals + 1)));
    }
    // With no lines, or with every line dropped, the body is empty.
    return pairs.join('&');
}

QString PostFormFields(const QString &address, const QStringList &lines, int timeoutMs,
                       const HttpClient::Options &client, const CancelToken &cancel)
{
    const FormTransport transport = TransportFor(address);
    const bool https = transport == FormTransport::Https;

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = address;
    request.version = https ? HttpVersion::Http11 : HttpVersion::Http10;
    request.connectTimeoutMs = timeoutMs;
    request.responseTimeoutMs = timeoutMs;
    request.decompress = https;
    request.maxResponseBytes = MaxFormAnswerBytes;
    if (https) {
        request.headers.append({QByteArrayLiteral("Content-Type"),
                                QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8")});
        request.headers.append({QByteArrayLiteral("Connection"), QByteArrayLiteral("close")});
    } else {
        request.headers.append(
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
    }
    request.setBody(EncodeFormFields(lines, transport));

    const HttpResponse response = HttpClient(client).send(request, {}, cancel);
    // Over https, any status, including an error page, comes back as the answer text. The plain
    // transport throws for 400 and above before decoding anything.
    if (https)
        return response.text(QStringConverter::Utf8);
    if (response.status >= 400)
        throw HttpError(HttpError::Kind::Transport, response.statusLine());
    return response.text(QStringConverter::Latin1);
}
