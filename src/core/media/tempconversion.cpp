#include "media/tempconversion.h"

#include "jobs/jobcontrol.h"
#include "media/filenames.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool sameFile(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

void removePartialFile(const QString &path)
{
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

// Why a run made no usable file, in the words a user can act on.
QString failureReason(const RunResult &run)
{
    switch (run.end) {
    case RunEnd::NotStarted:
        return run.errorText;
    case RunEnd::Crashed:
        return run.lastOutputLine.isEmpty()
                   ? QStringLiteral("ffmpeg crashed.")
                   : QStringLiteral("ffmpeg crashed after \"%1\"").arg(run.lastOutputLine);
    case RunEnd::Exited:
        if (run.exitStatus != 0)
            return run.lastOutputLine.isEmpty()
                       ? QStringLiteral("ffmpeg exited with status %1.").arg(run.exitStatus)
                       : run.lastOutputLine;
        return QStringLiteral("ffmpeg made an empty file.");
    case RunEnd::Cancelled:
        break;
    }
    return {};
}

struct TempConversion
{
    QString tempName;
    QStringList outputOptions;
    bool clearsStatus;
};

// The tool reads nothing but local files, whatever the source names inside (a playlist
// disguised as a video may list network addresses), and never waits on standard input.
QStringList converterArguments(const QString &source, const TempConversion &kind, const QString &target)
{
    QStringList arguments{
        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-protocol_whitelist"),
        QStringLiteral("file"),     QStringLiteral("-i"), QFileInfo(source).absoluteFilePath()};
    arguments += kind.outputOptions;
    arguments << target;
    return arguments;
}

QCoro::Task<QString> convertToTemp(ConversionSurface surface, QString source, TempConversion kind,
                                   JobControl &control)
{
    const auto setStatus = [&surface](const QString &text) {
        if (surface.setStatus)
            surface.setStatus(text);
    };
    StringCommandLog discarded;
    CommandLog &log = surface.log ? *surface.log : discarded;

    QString folder = surface.dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Absolute, so the tool (running in its own folder) and this process mean the same file.
    QString target = QFileInfo(folder + kind.tempName).absoluteFilePath();
    // An old file of ours goes; the user's own source never does, even when it sits under our name.
    if (!sameFile(source, target))
        QFile::remove(target);
    target = UniqueFileName(target);

    setStatus(QStringLiteral("Converting ") + QFileInfo(source).fileName() + QStringLiteral("..."));

    // Arguments are named: the compiler mishandles temporaries inside a co_await.
    const QStringList arguments = converterArguments(source, kind, target);
    const QString workingFolder = ConverterFolder();
    RunResult run;
    try {
        run = co_await CaptureCommandOutput(arguments, workingFolder, log, control);
    } catch (...) {
        removePartialFile(target);
        throw;
    }

    const bool stopped = run.end == RunEnd::Cancelled || control.isStopRequested();
    QString result;
    if (!stopped && run.succeeded() && QFileInfo::exists(target) && FileSizeBySearch(target) > 0)
        result = target;
    else if (run.end != RunEnd::NotStarted)
        removePartialFile(target); // partial, empty or left by a failed run

    if (result.isEmpty() && !stopped && surface.reportFailure)
        surface.reportFailure(QStringLiteral("%1 could not be converted: %2")
                                  .arg(QFileInfo(source).fileName(), failureReason(run)));
    if (stopped || kind.clearsStatus)
        setStatus(QString());
    co_return result;
}

} // namespace

QCoro::Task<QString> VideoToTempMP3(ConversionSurface surface, QString VideoFile, JobControl &control)
{
    return convertToTemp(std::move(surface), std::move(VideoFile), {QStringLiteral("temp.mp3"), {}, false},
                         control);
}

QCoro::Task<QString> ConvertToTempWAV(ConversionSurface surface, QString AudioOrVideoFile,
                                      JobControl &control)
{
    return convertToTemp(std::move(surface), std::move(AudioOrVideoFile),
                         {QStringLiteral("temp.wav"),
                          {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                           QStringLiteral("16000"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                          true},
                         control);
}
