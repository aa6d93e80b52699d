#pragma once

#include "app/appform.h"
#include "jobs/jobcontrol.h"
#include "transcription/outcome.h"

// One conversion job on the main window, from Convert to its last message. It holds the
// window's job control for the job's whole life and, whichever way the job ends (success,
// error, No, Stop, the window closing), puts back what it changed on the window and removes
// its temporary file: here, once.
class TAppForm::JobRun
{
public:
    explicit JobRun(TAppForm &form);
    ~JobRun();
    JobRun(const JobRun &) = delete;
    JobRun &operator=(const JobRun &) = delete;

    // False when another job runs; this one must then not go on.
    bool acquired() const { return m_scope.acquired(); }
    JobControl &control() { return *m_form.m_jobControl; }
    bool stopped() const { return m_form.m_jobControl->isStopRequested(); }

    // Convert hidden and disabled, Stop shown: while the job converts or requests.
    void showRunning();
    // The busy state: the result box cleared, Stop shown, the busy cursor, "Please wait..." and
    // the upload's progress.
    void enterBusyState(QPlainTextEdit *resultBox);
    // Back to idle, with `status` in the status panel.
    void leaveBusyState(const QString &status);
    void showBusyCursor(bool busy);

    // Made by the job's preparation; removed when the job ends.
    QString temporaryFile;

private:
    void restoreWindow();

    TAppForm &m_form;
    JobControl::Scope m_scope;
    bool m_running = false;
    bool m_busyCursor = false;
};

// What the window shows of an engine's outcome that is not a transcript: a box with the failure
// (a refused request's body, shortened) under the fixed title "ERROR". Returns the transcript's
// text, or an empty text after such a box.
QString TranscriptOrErrorBox(const TranscriptionOutcome &outcome);
