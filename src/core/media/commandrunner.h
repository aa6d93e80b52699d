#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <qcoro/qcorotask.h>

// How one run of the converter ended.
enum class RunEnd
{
    NotStarted,
    Exited,
    Crashed,
    Cancelled
};

struct RunResult
{
    RunEnd end = RunEnd::NotStarted;
    int exitStatus = 0; // meaningful when end == Exited
    QString errorText;  // why the run did not start or did not end normally
    // The tool's last line that says something: progress lines ("size=", "frame=") and blank
    // lines do not count. Usually why a failed run failed.
    QString lastOutputLine;
    bool succeeded() const { return end == RunEnd::Exited && exitStatus == 0; }
};

// Follows a tool's output as it arrives, in pieces, and keeps its last line that says something.
class LastLineTracker
{
public:
    void add(const QString &text);
    QString lastLine() const;

private:
    QString m_partial; // the line still being written
    QString m_last;
};

// Where a run writes its text. Output chunks go on exactly as they arrive; appendLine starts a
// line of its own, the way a line is added to a multi-line text box.
class CommandLog
{
public:
    virtual ~CommandLog() = default;
    virtual void appendText(const QString &text) = 0;
    // True when the log is empty or its text ends with a line break.
    virtual bool atLineStart() const = 0;
    void appendLine(const QString &line);
};

// A log kept in a string; for runs without a window.
class StringCommandLog : public CommandLog
{
public:
    explicit StringCommandLog(QString initial = {}) : m_text(std::move(initial)) {}
    void appendText(const QString &text) override { m_text += text; }
    bool atLineStart() const override { return m_text.isEmpty() || m_text.endsWith(QLatin1Char('\n')); }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The folder of the running executable: the working folder of every converter run.
QString ConverterFolder();

// The converter to run: "ffmpeg" beside the executable when it is there, else the one found on
// PATH; empty when there is none.
QString FindConverter();

// Runs one program with standard output and error merged into one stream, without a shell: the
// arguments reach the program exactly as given. The run is asynchronous: start() returns at once,
// outputArrived() delivers the text as it comes (decoded as the system's 8-bit text), and
// finished() is emitted exactly once per start(), also when the program could not be started.
// The child reads its standard input from the null device.
class CommandRunner : public QObject
{
    Q_OBJECT
public:
    explicit CommandRunner(QObject *parent = nullptr);
    ~CommandRunner() override; // kills a child that still runs

    void start(const QString &program, const QStringList &arguments, const QString &workingFolder);
    // True from start() until finished() has been emitted.
    bool isActive() const { return m_active; }
    const RunResult &result() const { return m_result; }

public Q_SLOTS:
    // Kills the child; finished() then reports RunEnd::Cancelled.
    void cancel();
    // Kills the child and waits here until it is gone, so that finished() has been emitted
    // when this returns.
    void finishNow();

Q_SIGNALS:
    void outputArrived(const QString &text);
    void finished(const RunResult &result);

private:
    void readOutput();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void finish(RunResult result);

    QProcess m_process;
    QStringDecoder m_decoder;
    LastLineTracker m_lastLine;
    RunResult m_result;
    bool m_active = false;
    bool m_cancelRequested = false;
};

class JobControl;

// Runs the converter with the given arguments in the working folder; the job waits for it
// without blocking the thread (painting, input, timers and Stop go on). The log gets
// "Commencing processing...", everything the tool writes as it arrives, and a closing block:
// "Processing completed successfully." only when the tool ran and exited with status 0,
// otherwise a line saying that it failed and how; then a line of 34 asterisks and an empty line.
// The control's stop() kills the tool; a control already stopped does not start it.
QCoro::Task<RunResult> CaptureCommandOutput(QStringList arguments, QString workingFolder, CommandLog &log,
                                            JobControl &control);
