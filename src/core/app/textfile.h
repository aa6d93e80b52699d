#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// A text file that could not be written; the message names the file and the reason.
class TextFileError : public std::runtime_error
{
public:
    TextFileError(const QString &path, const QString &reason);
};

// Writes the UTF-8 byte-order mark followed by the text in UTF-8, replacing the file
// atomically: when anything fails the file keeps what it held before. Throws TextFileError.
void SaveUtf8TextWithBom(const QString &path, const QString &text);

// The lines of a multi-line box's text: split at line feeds, a final line feed starting
// no extra line, and an empty text holding no line at all.
QStringList TextLines(const QString &text);

// Every line followed by CR LF, the line end of text files and of text on the clipboard.
QString JoinLinesWithCrLf(const QStringList &lines);
