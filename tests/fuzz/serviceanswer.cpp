/*
 * Builds HTTP answers from fuzz input for the service answer targets and turns outcomes and
 * answers into text for failure messages. JsonAnswer takes its body and Content-Type from
 * AnnounceText. RawAnswer takes status, Content-Type and body straight from the input.
 * CarriesTheAnswer then compares a refusal with the answer it came from.
 */
#include "serviceanswer.h"

std::optional<HttpResponse> JsonAnswer(FuzzInput &in, int status, const QString &json)
{
    const std::optional<AnnouncedText> announced = AnnounceText(in, json, "application/json");
    // When AnnounceText gives nothing, no answer is made, so callers must handle nullopt.
    if (!announced)
        return std::nullopt;
    HttpResponse response;
    response.protocolVersion = "HTTP/1.1";
    response.status = status;
    response.reason = status == 200 ? "OK" : "Status";
    // Only a null contentType leaves the header out; an empty but non-null one still adds an empty
    // header.
    if (!announced->contentType.isNull())
        response.headers.append({"Content-Type", announced->contentType.trimmed()});
    response.body = announced->body;
    return response;
}

HttpResponse RawAnswer(FuzzInput &in)
{
    HttpResponse response;
    response.protocolVersion = "HTTP/1.1";
    // The modulo keeps the status between 0 and 999; for example, 0xFFFF (65535) becomes 535.
    response.status = in.word() % 1000;
    response.reason = "Reason";
    const QByteArray contentType = in.piece();
    // An empty piece, including one read from an input already used up, means no Content-Type
    // header at all.
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    response.body = in.rest();
    return response;
}

QString Describe(const TranscriptionOutcome &outcome)
{
    if (const auto *t = std::get_if<Transcript>(&outcome))
        return QStringLiteral("Transcript \"%1\"").arg(Visible(t->text));
    if (std::holds_alternative<NoSpeech>(outcome))
        return QStringLiteral("NoSpeech");
    if (const auto *r = std::get_if<ServiceRefused>(&outcome))
        return QStringLiteral("ServiceRefused %1 \"%2\"").arg(r->status).arg(Visible(r->body));
    // Any outcome that is not one of the three above is read as RequestFailed.
    return QStringLiteral("RequestFailed \"%1\"").arg(std::get<RequestFailed>(outcome).message);
}

QString Describe(const HttpResponse &response)
{
    return QStringLiteral("status %1, Content-Type \"%2\", body %3")
        .arg(response.status)
        .arg(Visible(response.header("Content-Type")), Visible(response.body));
}

bool CarriesTheAnswer(const TranscriptionOutcome &outcome, const HttpResponse &response)
{
    const auto *refused = std::get_if<ServiceRefused>(&outcome);
    // Status, status line and decoded body must all match; an outcome of any other kind gives
    // false.
    return refused && refused->status == response.status && refused->statusLine == response.statusLine() &&
           refused->body == response.text();
}
