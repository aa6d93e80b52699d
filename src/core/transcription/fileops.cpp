/*
 * Small helpers on paths and text, used by the request builders: extension tests and a MIME table,
 * size and existence checks from the file system, and two string trims.
 */
#include "transcription/fileops.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <utility>

namespace {

QString lowerExtension(const QString &path)
{
    // Only the file name is searched, so a dot in a folder name is never taken. "/a.b/file" gives
    // "", and "clip.WAV" gives ".wav".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

bool IsVideoFile(const QString &path)
{
    // Compared with the lower-cased extension, so ".MKV" matches too.
    static const std::array videoExtensions{
        QStringLiteral(".mp4"), QStringLiteral(".webm"), QStringLiteral(".mkv"), QStringLiteral(".avi"),
        QStringLiteral(".mpg"), QStringLiteral(".mpeg"), QStringLiteral(".mov"), QStringLiteral(".wmv"),
        QStringLiteral(".flv"), QStringLiteral(".ts")};
    const QString extension = lowerExtension(path);
    return std::find(videoExtensions.begin(), videoExtensions.end(), extension) != videoExtensions.end();
}

bool IsWavFile(const QString &path)
{
    return lowerExtension(path) == QLatin1String(".wav");
}

qint64 FileSizeFromAttributes(const QString &path)
{
    const QFileInfo info(path);
    // A missing file and an empty path both give -1, so 0 means an existing empty file.
    return info.exists() ? info.size() : -1;
}

QString MimeTypeForFile(const QString &path)
{
    // The first match wins. ".mp4" and ".m4a" map to different types. Extensions not listed, such
    // as ".ogg" or ".flac", give an empty type.
    static const std::array<std::pair<QLatin1String, QLatin1String>, 7> types{{
        {QLatin1String(".mp3"), QLatin1String("audio/mpeg")},
        {QLatin1String(".mpga"), QLatin1String("audio/mpeg")},
        {QLatin1String(".mp4"), QLatin1String("video/mp4")},
        {QLatin1String(".m4a"), QLatin1String("audio/mp4")},
        {QLatin1String(".mpeg"), QLatin1String("video/mpeg")},
        {QLatin1String(".wav"), QLatin1String("audio/wav")},
        {QLatin1String(".webm"), QLatin1String("video/webm")},
    }};
    const QString extension = lowerExtension(path);
    for (const auto &[suffix, type] : types) {
        if (extension == suffix)
            return type;
    }
    return {};
}

QString ExtractBracketCode(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('['));
    if (open < 0)
        return {};
    // The ']' is searched only after the '[', so "]x[en]" gives "en". "[]" gives "", and text with
    // no ']' after the '[' gives "".
    const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0)
        return {};
    return text.mid(open + 1, close - open - 1);
}

bool IsExistingFile(const QString &path)
{
    // The empty path is ruled out before any file system lookup.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString TrimControlAndBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Any code unit up to U+0020 is cut, so tabs, CR, LF and NUL go, but U+00A0 stays. "\t abc
    // \r\n" gives "abc".
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}
