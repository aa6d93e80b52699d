#pragma once

#include "fuzzinput.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Answers spelled the many ways a server may legally spell them, each choice taken from the
// fuzz input, for properties of the form "whatever the spelling, the reader gets the text".

// A character of an HTTP token (RFC 9110 tchar): names, and values that need no quotes.
bool IsTokenChar(char c);

// Text from a piece: its bytes as UTF-8, with U+FFFD for what is not.
QString TextFrom(FuzzInput &in);

// The body carrying `text` in a charset this system decodes, with or without a byte-order mark,
// and the Content-Type that announces it (a null array: none sent, so the body is UTF-8).
struct AnnouncedText
{
    QByteArray contentType;
    QByteArray body;
    QString charset; // for messages
};

// Nothing when the chosen charset cannot hold the text.
std::optional<AnnouncedText> AnnounceText(FuzzInput &in, const QString &text, const QByteArray &mediaType);

// JSON pieces with every optional choice (escapes, white space) left to the input. Each
// function reads the input in one fixed order, so that an input means the same to every
// compiler: a corpus made with clang replays the same under GCC.
QString JsonString(FuzzInput &in, const QString &text);
QString JsonSpace(FuzzInput &in);
// Members are name and JSON text, written in the order given.
QString JsonObject(FuzzInput &in, const QList<QPair<QString, QString>> &members);
QString JsonArray(FuzzInput &in, const QStringList &items);
// The JSON text with white space before and after.
QString Spaced(FuzzInput &in, const QString &json);
// Members in an order the input picks.
QList<QPair<QString, QString>> Shuffled(FuzzInput &in, QList<QPair<QString, QString>> members);
