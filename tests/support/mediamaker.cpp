/*
 * Makes small media files with ffmpeg and reads their properties back with ffprobe, for tests that
 * need real audio or video on disk. Both go through runTool, which returns a null byte array on
 * any failure. On such a failure MakeMedia returns an empty path, and ProbeMedia returns an info
 * whose valid flag stays false.
 */
#include "support/mediamaker.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace {

// Runs a tool to its end; returns its standard output, or a null array when it failed.
QByteArray runTool(const QString &name, const QStringList &arguments)
{
    // Looks the tool up on the search path, so these helpers need ffmpeg and ffprobe installed.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        qWarning() << name << "is not on the search path";
        return {};
    }
    QProcess process;
    // Standard input comes from the null device, so a tool never waits for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Waits with no time limit; a crash or a nonzero exit code counts as failure, and the tool's
    // standard error is logged.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << name << arguments << "failed:" << process.readAllStandardError();
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    // A successful run with no output gives an empty but non-null array, keeping null as the sign
    // of failure only.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

} // namespace

QString MakeMedia(const QString &folder, const QString &fileName, double seconds, bool withVideo)
{
    const QString path = QDir(folder).absoluteFilePath(fileName);
    const QString duration = QString::number(seconds);
    // -y overwrites an existing file; the tone is 440 Hz sampled at 44100 Hz for the given length,
    // so seconds 1.5 gives "duration=1.5".
    QStringList arguments{QStringLiteral("-y"),
                          QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration};
    // Adds a 160x120 test picture at 10 frames per second, of the same length, in yuv420p.
    if (withVideo)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("testsrc=size=160x120:rate=10:duration=") + duration
                  << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // Forces two audio channels; ffmpeg picks the container from the file name's extension.
    arguments << QStringLiteral("-ac") << QStringLiteral("2") << path;
    if (runTool(QStringLiteral("ffmpeg"), arguments).isNull())
        return {};
    return path;
}

MediaInfo ProbeMedia(const QString &path)
{
    MediaInfo info;
    const QByteArray json =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
                 QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path});
    if (json.isNull())
        return info;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    // Output that is not valid JSON yields an empty object, so it also ends here with valid still
    // false.
    if (format.isEmpty())
        return info;
    info.valid = true;
    info.formatName = format.value(QStringLiteral("format_name")).toString();
    // ffprobe writes duration and sample_rate as JSON strings, hence toString() before converting;
    // channels is a JSON number.
    info.seconds = format.value(QStringLiteral("duration")).toString().toDouble();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video")) {
            info.hasVideo = true;
        } else if (type == QLatin1String("audio") && info.audioCodec.isEmpty()) {
            info.audioCodec = stream.value(QStringLiteral("codec_name")).toString();
            info.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
            info.channels = stream.value(QStringLiteral("channels")).toInt();
        }
    }
    return info;
}
