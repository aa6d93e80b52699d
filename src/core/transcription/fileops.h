#pragma once

#include <QString>

// Small file and text tests shared by the four cloud engines.

// The extension is the name's part from its last '.' on, compared in lower case.
bool IsVideoFile(const QString &path);
bool IsWavFile(const QString &path);

// Size in bytes from the file's directory entry (links followed); -1 when it cannot be read.
qint64 FileSizeFromAttributes(const QString &path);

// The upload type for the services' known extensions, or an empty string.
QString MimeTypeForFile(const QString &path);

// The text between the first '[' and the first ']' after it: "English [en]" gives "en".
QString ExtractBracketCode(const QString &text);

// A regular file (links followed) exists at the path; a folder does not count.
bool IsExistingFile(const QString &path);

// The text without blanks and control characters (everything up to U+0020) at both ends.
QString TrimControlAndBlanks(const QString &text);
