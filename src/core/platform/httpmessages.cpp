#include "platform/httpclient.h"

#include <QStringDecoder>
#include <algorithm>

// ---- HttpError

HttpError::HttpError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

QString ShortenForDisplay(const QString &text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    qsizetype cut = std::max<qsizetype>(maxCharacters, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + u'\n' + QChar(0x2026);
}

// ---- HttpFormPart, HttpRequest

HttpFormPart HttpFormPart::field(const QByteArray &name, const QByteArray &value)
{
    HttpFormPart part;
    part.name = name;
    part.data = value;
    return part;
}

HttpFormPart HttpFormPart::file(const QByteArray &name, const QString &path, const QByteArray &contentType,
                                const QString &fileName)
{
    HttpFormPart part;
    part.name = name;
    part.filePath = path;
    part.contentType = contentType;
    part.fileName = fileName;
    return part;
}

void HttpRequest::setBody(const QByteArray &bytes)
{
    bodyKind = BodyKind::Bytes;
    body = bytes;
}

void HttpRequest::setBodyFile(const QString &path)
{
    bodyKind = BodyKind::File;
    bodyFile = path;
}

void HttpRequest::setMultipart(const QList<HttpFormPart> &parts)
{
    bodyKind = BodyKind::Multipart;
    formParts = parts;
}

// ---- HttpResponse

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray HttpResponse::charset() const
{
    const QList<QByteArray> params = header("Content-Type").split(';');
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray param = params.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).trimmed();
        return value.toLower();
    }
    return {};
}

QString HttpResponse::text(QStringConverter::Encoding fallback) const
{
    const QByteArray named = charset();
    if (!named.isEmpty()) {
        QStringDecoder decoder(named.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder decoder(fallback);
    return decoder.decode(body);
}

QString HttpResponse::statusLine() const
{
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(protocolVersion))
        .arg(status)
        .arg(QString::fromLatin1(reason));
}
