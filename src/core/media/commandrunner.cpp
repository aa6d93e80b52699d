/*
 * Runs the converter as a child process and turns one run into a RunResult. CommandRunner wraps a
 * QProcess: start() resets all per-run state, readOutput() decodes output and feeds both the
 * LastLineTracker and outputArrived(), and onFinished() and onError() both lead into finish(),
 * which emits finished() once per start(). runAndWait finds ffmpeg, ties the runner to a
 * JobControl through a JobSuspension and suspends until finished(). CaptureCommandOutput wraps
 * that run in the opening and closing log lines.
 */
#include "media/commandrunner.h"

#include "jobs/jobcontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Earlier output may have ended mid-line, such as a progress line ending in a carriage return
// alone, so a break goes in first and the new line never joins the tool's text.
void CommandLog::appendLine(const QString &line)
{
    if (!atLineStart())
        appendText(QStringLiteral("\n"));
    appendText(line + QLatin1Char('\n'));
}

namespace {

// After trimming, blank lines and lines starting with "size=" or "frame=" do not count.
bool saysSomething(const QString &line)
{
    const QString trimmed = line.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("size=")) &&
           !trimmed.startsWith(QLatin1String("frame="));
}

} // namespace

// Either break character ends a line, so "a\r\nb" gives "a", then an empty line that is skipped,
// and keeps "b" as the unfinished part; only the text after the last break stays in m_partial.
void LastLineTracker::add(const QString &text)
{
    // ffmpeg ends its progress lines with a carriage return alone.
    m_partial += text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_partial.size(); ++i) {
        const QChar c = m_partial.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        const QString line = m_partial.mid(start, i - start);
        if (saysSomething(line))
            m_last = line.trimmed();
        start = i + 1;
    }
    m_partial.remove(0, start);
}

// A last line that was never ended by a break still counts when it says something.
QString LastLineTracker::lastLine() const
{
    return saysSomething(m_partial) ? m_partial.trimmed() : m_last;
}

QString ConverterFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString FindConverter()
{
    const QString name = QStringLiteral("ffmpeg");
    const QFileInfo beside(QDir(ConverterFolder()).filePath(name));
    // A copy beside the executable wins over one on the search path; findExecutable gives an empty
    // string when there is none, which runAndWait reports as NotStarted.
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

CommandRunner::CommandRunner(QObject *parent) : QObject(parent), m_decoder(QStringDecoder::System)
{
    // stdout and stderr both arrive through readyReadStandardOutput, so one reader and one tracker
    // see all of the tool's text.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CommandRunner::readOutput);
    connect(&m_process, &QProcess::finished, this, &CommandRunner::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &CommandRunner::onError);
}

CommandRunner::~CommandRunner()
{
    // Signals are blocked first so the kill does not run onFinished or emit finished() from an
    // object being destroyed; the wait reaps the child before m_process goes.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.blockSignals(true);
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

void CommandRunner::start(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // A second start() during a run is ignored, which keeps one finished() per start().
    if (m_active)
        return;
    m_active = true;
    m_cancelRequested = false;
    m_result = {};
    // A fresh decoder drops any unfinished multibyte sequence left over from the previous run.
    m_decoder = QStringDecoder(QStringDecoder::System);
    m_lastLine = {};
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setWorkingDirectory(workingFolder);
    // The tool must never wait for keys or take over the caller's input.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start(QIODevice::ReadOnly);
}

void CommandRunner::cancel()
{
    // Once the child has exited there is nothing to kill, and m_cancelRequested stays false so the
    // result keeps the real ending.
    if (!m_active || m_process.state() == QProcess::NotRunning)
        return;
    m_cancelRequested = true;
    m_process.kill();
}

void CommandRunner::finishNow()
{
    if (!m_active)
        return;
    cancel();
    // Killed, so the wait is short; finished() is emitted from inside it.
    m_process.waitForFinished(-1);
}

void CommandRunner::readOutput()
{
    const QByteArray bytes = m_process.readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    const QString text = m_decoder.decode(bytes);
    m_lastLine.add(text);
    // The decoder can hold back an incomplete multibyte sequence, so bytes may arrive and still
    // decode to no text.
    if (!text.isEmpty())
        Q_EMIT outputArrived(text);
}

void CommandRunner::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Output still buffered at exit is read first, so the log and the last line are complete
    // before the result is built.
    readOutput();
    RunResult result;
    // A requested cancel takes precedence over how the process ended, so a killed child is
    // reported as Cancelled, not Crashed.
    if (m_cancelRequested) {
        result.end = RunEnd::Cancelled;
    } else if (status == QProcess::CrashExit) {
        result.end = RunEnd::Crashed;
        result.errorText = m_process.errorString();
    } else {
        result.end = RunEnd::Exited;
        result.exitStatus = exitCode;
    }
    finish(result);
}

void CommandRunner::onError(QProcess::ProcessError error)
{
    // Every other error is followed by finished(); a failed start is not.
    if (error != QProcess::FailedToStart || !m_active)
        return;
    RunResult result;
    result.end = RunEnd::NotStarted;
    result.errorText = m_process.errorString();
    finish(result);
}

void CommandRunner::finish(RunResult result)
{
    // This guard keeps finished() to one emission per start(), even if both onError and onFinished
    // reach this point.
    if (!m_active)
        return;
    m_active = false;
    m_result = std::move(result);
    // Set here so that every way a run can end carries the last line.
    m_result.lastOutputLine = m_lastLine.lastLine();
    Q_EMIT finished(m_result);
}

namespace {

QString closingLine(const RunResult &result)
{
    switch (result.end) {
    case RunEnd::Exited:
        if (result.exitStatus == 0)
            return QStringLiteral("Processing completed successfully.");
        return QStringLiteral("Processing failed: the converter exited with status %1.")
            .arg(result.exitStatus);
    case RunEnd::Crashed:
        return QStringLiteral("Processing failed: the converter crashed.");
    case RunEnd::Cancelled:
        return QStringLiteral("Processing failed: cancelled.");
    case RunEnd::NotStarted:
        // NotStarted falls through to the final return, which also covers any other value.
        break;
    }
    return QStringLiteral("Processing failed: the converter could not be started.");
}

QCoro::Task<RunResult> runAndWait(const QStringList &arguments, const QString &workingFolder, CommandLog &log,
                                  JobControl &control)
{
    // A stop that was already requested skips both the search and the run and writes nothing here.
    if (control.isStopRequested())
        co_return RunResult{RunEnd::Cancelled, 0, {}, {}};

    const QString program = FindConverter();
    if (program.isEmpty()) {
        const QString why = QStringLiteral("ffmpeg was found neither in %1 nor on the search path.")
                                .arg(QDir::toNativeSeparators(ConverterFolder()));
        log.appendLine(why);
        co_return RunResult{RunEnd::NotStarted, 0, why, {}};
    }

    // The runner lives in this coroutine frame, and every connection below uses it as context, so
    // all of them are gone when it is destroyed at co_return.
    CommandRunner runner;
    // The lambda handed to JobSuspension calls finishNow, which kills the child and returns only
    // after finished() has been emitted.
    JobSuspension finished(control, [&runner] { runner.finishNow(); });
    QObject::connect(&runner, &CommandRunner::outputArrived, &runner,
                     [&log](const QString &text) { log.appendText(text); });
    QObject::connect(&runner, &CommandRunner::finished, &runner, [wake = finished.waker()] { wake(); });
    QObject::connect(&control, &JobControl::stopRequested, &runner, &CommandRunner::cancel);
    runner.start(program, arguments, workingFolder);
    co_await finished;

    RunResult result = runner.result();
    // Only a failed start is logged here; every other ending gets its own closing line in
    // CaptureCommandOutput.
    if (result.end == RunEnd::NotStarted)
        log.appendLine(result.errorText);
    co_return result;
}

} // namespace

QCoro::Task<RunResult> CaptureCommandOutput(QStringList arguments, QString workingFolder, CommandLog &log,
                                            JobControl &control)
{
    log.appendLine(QStringLiteral("Commencing processing..."));
    const RunResult result = co_await runAndWait(arguments, workingFolder, log, control);
    // The closing block is written on every path, including a missing converter or a stop before
    // the start, which gives "Processing failed: cancelled."
    log.appendLine(closingLine(result));
    log.appendLine(QString(34, QLatin1Char('*')));
    log.appendLine(QString());
    co_return result;
}
