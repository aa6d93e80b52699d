#pragma once

#include <QString>
#include <QStringList>

// Reading the maker service's answers, and the scrambler that keeps the download address.

// The answer's lines, split at CR LF, a lone CR or a lone LF.
QStringList AnswerLines(const QString &answer);

// Line `number` (counted from 1), or an empty text when the answer has fewer lines.
QString AnswerLine(const QStringList &lines, int number);

// The text between "<tag>" and "</tag>" (the tag in lower case) when the line is exactly that,
// with nothing before or after and no trimming; otherwise an empty text.
QString ReadTagValue(const QString &line, const QString &tagName);

// An address the download link may open: http or https, with a host.
bool IsWebAddress(const QString &address);

// The text's UTF-8 bytes, each mixed with a running key, as upper-case hexadecimal digits.
QString ScrambleText(const QString &text);
// The text back from ScrambleText's digits (either case; a last lone digit is ignored), or an
// empty text when a pair is not hexadecimal.
QString UnscrambleText(const QString &digits);
