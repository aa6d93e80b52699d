/*
 * Cuts an audio source with ffmpeg into consecutive mono 16 kHz WAV pieces. PlanAudioPieces fixes
 * each piece's start and end, and AudioPieceFolder holds a folder name template under a parent
 * folder. CutAudioIntoPieces runs one ffmpeg per piece in plan order, fills in each path, and
 * stops at the first failure or Stop. A cancellation returns an empty cut with no reason, while a
 * failure carries one.
 */
#include "media/audiopieces.h"

#include "jobs/jobcontrol.h"
#include "media/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QList<AudioPiece> PlanAudioPieces(qint64 durationMs, qint64 maxMs)
{
    QList<AudioPiece> plan;
    qint64 start = 0;
    // The do-while always yields at least one piece, 0 to 0 for a duration of 0. For example,
    // 25000 ms with a maximum of 10000 gives 0–10000, 10000–20000 and 20000–25000.
    do {
        const qint64 end = qMin(durationMs, start + maxMs);
        plan.append({QString(), start, end});
        start = end;
    } while (start < durationMs);
    return plan;
}

AudioPieceFolder::AudioPieceFolder(const QString &parentFolder)
    : m_folder(QDir(parentFolder).filePath(QStringLiteral("temp-pieces-XXXXXX")))
{
}

namespace {

QString seconds(qint64 ms)
{
    // Milliseconds become seconds with three decimals: 1500 gives "1.500".
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

QString failureReason(const RunResult &run)
{
    switch (run.end) {
    case RunEnd::NotStarted:
        return run.errorText;
    case RunEnd::Crashed:
        return QStringLiteral("ffmpeg crashed.");
    case RunEnd::Exited:
        // A non-zero status prefers ffmpeg's last output line. Status 0 reaches here only when the
        // run succeeded but the piece file was missing or empty.
        if (run.exitStatus != 0)
            return run.lastOutputLine.isEmpty()
                       ? QStringLiteral("ffmpeg exited with status %1.").arg(run.exitStatus)
                       : run.lastOutputLine;
        return QStringLiteral("ffmpeg made an empty piece.");
    // A cancellation has no reason, and the empty text is returned.
    case RunEnd::Cancelled:
        break;
    }
    return {};
}

// Seeking before the input and limiting the output both cut on the sample, so the pieces meet
// without a gap or an overlap. The tool reads local files only and never waits on its input.
QStringList cutArguments(const QString &source, const AudioPiece &piece)
{
    // -vn drops any video, and -y overwrites an existing piece. -ac, -ar and -c:a make the output
    // mono, 16000 Hz, 16-bit little-endian PCM.
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-y"),
            QStringLiteral("-protocol_whitelist"),
            QStringLiteral("file"),
            QStringLiteral("-ss"),
            seconds(piece.startMs),
            QStringLiteral("-i"),
            QFileInfo(source).absoluteFilePath(),
            QStringLiteral("-t"),
            seconds(piece.endMs - piece.startMs),
            QStringLiteral("-vn"),
            QStringLiteral("-ac"),
            QStringLiteral("1"),
            QStringLiteral("-ar"),
            QStringLiteral("16000"),
            QStringLiteral("-c:a"),
            QStringLiteral("pcm_s16le"),
            piece.path};
}

} // namespace

QCoro::Task<AudioCut> CutAudioIntoPieces(QString source, QList<AudioPiece> plan, QString folder,
                                         CommandLog &log, JobControl &control)
{
    const QString workingFolder = ConverterFolder();
    for (qsizetype i = 0; i < plan.size(); ++i) {
        AudioPiece &piece = plan[i];
        // Piece numbers start at 1 and are padded to three digits: the first piece is
        // "piece-001.wav".
        piece.path = QFileInfo(QDir(folder).filePath(
                                   QStringLiteral("piece-%1.wav").arg(i + 1, 3, 10, QLatin1Char('0'))))
                         .absoluteFilePath();
        // Arguments are named: the compiler mishandles temporaries inside a co_await.
        const QStringList arguments = cutArguments(source, piece);
        const RunResult run = co_await CaptureCommandOutput(arguments, workingFolder, log, control);
        // A piece counts only when the run succeeded, no Stop was asked for, and the file has
        // data.
        if (run.succeeded() && !control.isStopRequested() && FileSizeBySearch(piece.path) > 0)
            continue;
        // Only the failed piece's file is removed; pieces already cut stay on disk.
        QFile::remove(piece.path);
        // A Stop returns an empty AudioCut with no reason, unlike a failure, which carries
        // failureReason.
        if (run.end == RunEnd::Cancelled || control.isStopRequested())
            co_return AudioCut{};
        co_return AudioCut{{}, failureReason(run)};
    }
    // The plan returned has every piece's path filled in.
    co_return AudioCut{plan, {}};
}
