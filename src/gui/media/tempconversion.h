#pragma once

#include "media/commandrunner.h"
#include "media/runcontrol.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <functional>

// A command log shown in a text box (the main window's hidden MemoCMD). Writes nothing once the box
// is gone.
class PlainTextCommandLog : public CommandLog
{
public:
    explicit PlainTextCommandLog(QPlainTextEdit *edit) : m_edit(edit) {}
    void appendText(const QString &text) override;
    bool atLineStart() const override;

private:
    QPointer<QPlainTextEdit> m_edit;
};

// What the temporary conversions use of the main window.
struct ConversionSurface
{
    QPointer<QPlainTextEdit> log;                   // MemoCMD
    std::function<void(const QString &)> setStatus; // panel 0 of StatusBar1
    QString dataFolder;                             // where temp.mp3 and temp.wav are made
    // Stop and the one-job-at-a-time rule. Give it the window as parent; when it is gone the
    // conversion in progress is cancelled and the surface is no longer touched.
    QPointer<RunControl> control;
};

// Both conversions wait for the tool in a local event loop, so the window keeps painting and
// answering while they run; the application cursor is the busy cursor meanwhile.
//
// They return the path of the temporary file in the data folder ("temp.mp3"/"temp.wav", or the next
// numbered name when an old one cannot be deleted), or an empty string when no usable file was
// made: the tool missing or failing, a crashed tool, an empty output. A failed or cancelled run
// leaves no output file behind. Only an unexpected error shows a box ("ERROR").
//
// surface.control.cancel() kills the tool: the partial file is removed, the status emptied, no box
// is shown and the result is empty. While the control is busy (another conversion or job holds it)
// a conversion does nothing and returns an empty string; without a control it cannot be cancelled
// and nothing guards against a second run.

// Reduces a video to an MP3 ("-y -i <video> temp.mp3"); leaves its "Converting ..." status text in
// place for the caller to replace, except after a cancel.
QString VideoToTempMP3(const ConversionSurface &surface, const QString &VideoFile);

// Makes the 16-bit PCM, mono, 16 kHz WAV the Azure service accepts; empties the status at the end.
QString ConvertToTempWAV(const ConversionSurface &surface, const QString &AudioOrVideoFile);
