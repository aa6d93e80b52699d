/*
 * Produces spoken test audio in two steps: flite writes a WAV into a temporary folder, then ffmpeg
 * converts it to 16 kHz mono 16-bit PCM and adds trailing silence. Both public functions share
 * this pipeline. They differ only in ffmpeg's output arguments: one writes a WAV file, the other
 * sends bare samples to standard output.
 */
#include "support/speechmaker.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

namespace {

// Finds the tool on the search path and runs it to completion. A missing tool, a crash or a
// non-zero exit gives false, with the tool's stderr in the warning.
bool run(const QString &name, const QStringList &arguments, QByteArray *output = nullptr)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        qWarning() << name << "is not on the search path";
        return false;
    }
    QProcess process;
    // Input comes from the null device, so a tool that reads standard input sees end-of-file
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A timeout of -1 waits with no time limit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << name << arguments << "failed:" << process.readAllStandardError();
        return false;
    }
    // Standard output is read only after the process has exited.
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// flite's own WAV, then ffmpeg: 16 kHz mono with the quiet added, in the container asked for.
bool speak(const QString &text, const QString &voice, double silenceAfter, const QStringList &outputArguments,
           QByteArray *output)
{
    // The temporary folder and flite's WAV inside it are removed when this returns, which is after
    // ffmpeg has read the file.
    QTemporaryDir scratch;
    const QString said = scratch.filePath(QStringLiteral("said.wav"));
    if (!run(QStringLiteral("flite"),
             {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), said}))
        return false;
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-i"),
                          said,
                          QStringLiteral("-af"),
                          QStringLiteral("apad=pad_dur=%1").arg(silenceAfter),
                          QStringLiteral("-ar"),
                          QStringLiteral("16000"),
                          QStringLiteral("-ac"),
                          QStringLiteral("1"),
                          QStringLiteral("-c:a"),
                          QStringLiteral("pcm_s16le")};
    // Output arguments go last because ffmpeg applies format options to the file named after them.
    arguments += outputArguments;
    return run(QStringLiteral("ffmpeg"), arguments, output);
}

} // namespace

QString WriteSpeechWav(const QString &folder, const QString &fileName, const QString &text,
                       const QString &voice, double silenceAfter)
{
    const QString path = QDir(folder).absoluteFilePath(fileName);
    if (!speak(text, voice, silenceAfter, {QStringLiteral("-f"), QStringLiteral("wav"), path}, nullptr))
        return {};
    return path;
}

QByteArray SpeechSamples(const QString &text, const QString &voice, double silenceAfter)
{
    QByteArray samples;
    // An output path of "-" makes ffmpeg write the raw s16le samples to standard output, which
    // run() captures into samples.
    if (!speak(text, voice, silenceAfter,
               {QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")}, &samples))
        return {};
    return samples;
}
