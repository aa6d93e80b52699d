#pragma once

#include "dialogs/messagedialog.h"
#include "platform/httpclient.h"
#include "transcription/ibmrequest.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

class JobControl;

// How a recognize exchange ends on the window: lines added to the result box, the status text,
// the sound of success, or one box.
struct IBMJobEnding
{
    QStringList lines;
    QString status;
    bool beep = false;
    QString boxText;  // empty: no box
    QString boxTitle; // looked up when shown
    DialogKind boxKind = DialogKind::Plain;
};

// Speech found: its lines, "Finished" and the beep. No speech: "No speech detected!". An answer
// below 500 that is no transcript: the answer itself. An error status: the status line. A failed
// exchange: "REST request failed: " and why.
IBMJobEnding IBMEndingOf(const TranscriptionOutcome &outcome);

// Sends the file and tells how the job ends. A Stop ends it with nothing to show; a file that
// cannot be read for the upload gives an error box with the reason.
QCoro::Task<IBMJobEnding> RequestIBMRecognition(HttpClient::Options client, IBMRecognitionInput input,
                                                JobControl &control, HttpProgressCallback progress);

// The sound of a found transcript; tests listen with their own, an empty one restores the system's.
void SetIBMSuccessSound(std::function<void()> sound);
void PlayIBMSuccessSound();
