#pragma once

#include "media/commandrunner.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class JobControl;

// What a temporary conversion uses of its caller.
struct ConversionSurface
{
    CommandLog *log = nullptr;                      // the converter's output; must outlive the conversion
    std::function<void(const QString &)> setStatus; // the status text
    QString dataFolder;                             // where temp.mp3 and temp.wav are made
    // Told why a conversion made nothing ("<file> could not be converted: <why>"); not told
    // after a stop.
    std::function<void(const QString &)> reportFailure;
};

// Both conversions run the converter while the job waits (see CaptureCommandOutput). They give
// the path of the temporary file in the data folder ("temp.mp3"/"temp.wav", or the next
// numbered name when an old one cannot be deleted), or an empty string when no usable file was
// made: the tool missing or failing, a crashed tool, an empty output; the surface is told why.
// A failed or stopped run leaves no output file behind. The control's stop() kills the tool and
// empties the status.
// Anything unexpected is thrown, after the partial file is gone.

// Reduces a video to an MP3 ("temp.mp3"); leaves its "Converting ..." status text in place for
// the caller to replace, except after a stop.
QCoro::Task<QString> VideoToTempMP3(ConversionSurface surface, QString VideoFile, JobControl &control);

// Makes the 16-bit PCM, mono, 16 kHz WAV the Azure service accepts; empties the status at the end.
QCoro::Task<QString> ConvertToTempWAV(ConversionSurface surface, QString AudioOrVideoFile,
                                      JobControl &control);
