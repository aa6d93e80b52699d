/*
 * Saves text files and converts a box's text into lines and back. SaveUtf8TextWithBom writes
 * through ReplaceFileAtomically and turns its failure reason into a TextFileError.
 */
#include "app/textfile.h"

#include "platform/atomicfile.h"

#include <QDir>

TextFileError::TextFileError(const QString &path, const QString &reason)
    : std::runtime_error(
          QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason).toStdString())
{
}

void SaveUtf8TextWithBom(const QString &path, const QString &text)
{
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();

    // A returned reason means the replacement failed; no value means success.
    if (const std::optional<QString> failure = ReplaceFileAtomically(path, bytes))
        throw TextFileError(path, *failure);
}

QStringList TextLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b", "" and drops the final empty item; "\n" gives one empty line.
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString JoinLinesWithCrLf(const QStringList &lines)
{
    QString joined;
    for (const QString &line : lines)
        joined += line + QLatin1String("\r\n");
    return joined;
}
