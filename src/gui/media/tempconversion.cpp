/*
 * Runs the converter tool on a media file to make a temporary MP3 or WAV in the data folder,
 * logging the tool's output into a text box and showing status text while it works. Both public
 * functions hand one helper a file name, extra tool options and a status rule. The helper copies
 * the caller's surface and takes the run control if there is one. It clears an old output file,
 * runs the tool under a busy cursor, and keeps the output only when it exists and is not empty.
 */
#include "media/tempconversion.h"

#include "dialogs/messagedialog.h"
#include "media/filenames.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <exception>

void PlainTextCommandLog::appendText(const QString &text)
{
    // The guarded pointer turns null once the text box is destroyed, so output is then dropped.
    if (!m_edit)
        return;
    QTextCursor cursor(m_edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

bool PlainTextCommandLog::atLineStart() const
{
    // With no box it reports a line start; otherwise an empty last block means the text is empty
    // or ends in a newline.
    return !m_edit || m_edit->document()->lastBlock().text().isEmpty();
}

namespace {

// Sets the busy override cursor for its lifetime; the destructor restores it even when the tool
// run throws.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

bool sameFile(const QString &a, const QString &b)
{
    // Canonical paths resolve links and relative parts; a missing file gives an empty path, so a
    // missing source never matches anything.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

struct TempConversion
{
    QString tempName;
    QStringList options;
    bool clearsStatus;
};

QString convertToTemp(const ConversionSurface &surfaceRef, const QString &source, const TempConversion &kind)
{
    // The caller's surface may belong to a window that goes away while the tool runs.
    const ConversionSurface surface = surfaceRef;
    const bool controlled = !surface.control.isNull();
    // The scope holds the control for this run; when another job holds it, acquired() is false and
    // a controlled conversion stops here.
    RunScope scope(surface.control);
    if (controlled && !scope.acquired())
        return {};
    const auto setStatus = [&surface, controlled](const QString &text) {
        // A control that was set but is now null means its window is gone, so the status callback
        // is not called.
        if (controlled && !surface.control)
            return;
        if (surface.setStatus)
            surface.setStatus(text);
    };

    QString folder = surface.dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Absolute, so the tool (running in its own folder) and this process mean the same file.
    QString target = QFileInfo(folder + kind.tempName).absoluteFilePath();
    // An old file of ours goes; the user's own source never does, even when it sits under our name.
    if (!sameFile(source, target))
        QFile::remove(target);
    // When the old file could not be removed, or is the user's own source, a numbered name is used
    // instead.
    target = UniqueFileName(target);

    setStatus(QStringLiteral("Converting ") + QFileInfo(source).fileName() + QStringLiteral("..."));

    QString result;
    bool cancelled = false;
    try {
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"),
                              QFileInfo(source).absoluteFilePath()};
        arguments += kind.options;
        arguments << target;

        PlainTextCommandLog log(surface.log);
        RunResult run;
        {
            BusyCursor busy;
            run = CaptureCommandOutput(arguments, ConverterFolder(), log, surface.control);
        }
        // A control that vanished during the run counts as a cancel too.
        cancelled = run.end == RunEnd::Cancelled || (controlled && !surface.control);
        // Success needs a clean run and a file of non-zero size; a tool that exits normally but
        // writes nothing yields an empty result.
        if (!cancelled && run.succeeded() && QFileInfo::exists(target) && FileSizeBySearch(target) > 0)
            result = target;
        else if (run.end != RunEnd::NotStarted && QFileInfo(target).isFile())
            QFile::remove(target); // partial, empty or left by a failed run
    } catch (const std::exception &error) {
        result.clear();
        if (QFileInfo(target).isFile())
            QFile::remove(target);
        // No box is shown once the window that owns the control is gone.
        if (!controlled || surface.control)
            ShowMessageBox(QString::fromLocal8Bit(error.what()), QStringLiteral("ERROR"), DialogKind::Error);
    }

    // The MP3 conversion keeps its "Converting ..." text unless cancelled; the WAV conversion
    // always clears it.
    if (cancelled || kind.clearsStatus)
        setStatus(QString());
    return result;
}

} // namespace

QString VideoToTempMP3(const ConversionSurface &surface, const QString &VideoFile)
{
    return convertToTemp(surface, VideoFile, {QStringLiteral("temp.mp3"), {}, false});
}

QString ConvertToTempWAV(const ConversionSurface &surface, const QString &AudioOrVideoFile)
{
    // These options give mono, 16 kHz, signed 16-bit little-endian PCM.
    return convertToTemp(surface, AudioOrVideoFile,
                         {QStringLiteral("temp.wav"),
                          {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                           QStringLiteral("16000"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                          true});
}
