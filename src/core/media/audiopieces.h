#pragma once

#include "media/commandrunner.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

class JobControl;

// A stretch of a recording in a file of its own.
struct AudioPiece
{
    QString path;
    qint64 startMs = 0;
    qint64 endMs = 0;
};

// Pieces of at most maxMs, back to back from the start, that cover durationMs; only the last may be
// shorter. Their paths are still empty. A recording of no length is one empty piece.
QList<AudioPiece> PlanAudioPieces(qint64 durationMs, qint64 maxMs);

// A fresh folder for the pieces of one job, inside `parentFolder`; it goes with everything in it
// when this object goes, whichever way the job ends.
class AudioPieceFolder
{
public:
    explicit AudioPieceFolder(const QString &parentFolder);
    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString errorString() const { return m_folder.errorString(); }

private:
    QTemporaryDir m_folder;
};

struct AudioCut
{
    QList<AudioPiece> pieces; // all of the plan, each made; empty after a failure or a stop
    QString failure;          // why a piece could not be made; empty after a stop
};

// Cuts `source` (any sound ffmpeg reads) into the planned pieces, each a 16-bit PCM, mono, 16 kHz
// WAV in `folder`, one converter run per piece (see CaptureCommandOutput). The control's stop()
// kills the run in progress. A piece that was not made whole leaves no file behind.
QCoro::Task<AudioCut> CutAudioIntoPieces(QString source, QList<AudioPiece> plan, QString folder,
                                         CommandLog &log, JobControl &control);
