#pragma once

#include "microphone/audiosource.h"

#include <QFile>
#include <QString>

// Writes 16-bit PCM to a WAV file as it arrives. The header's sizes are brought up to date at
// least once a second of sound, and the file is flushed to disk then, so a crash or a power cut
// loses at most about a second and leaves a file every player reads.
class WavWriter
{
public:
    WavWriter(const QString &path, const PcmFormat &format);
    ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates the file (and its folder); false with errorString() when it cannot.
    bool open();
    // Appends the samples; a frame split between two calls is kept whole. False on a write error.
    bool append(const QByteArray &pcm);
    // Brings the header up to date and closes the file.
    bool finish();

    QString path() const { return m_path; }
    qint64 dataBytes() const { return m_dataBytes; }
    QString errorString() const { return m_file.errorString(); }

private:
    bool writeSizes();

    QString m_path;
    PcmFormat m_format;
    QFile m_file;
    QByteArray m_partialFrame;
    qint64 m_dataBytes = 0;
    qint64 m_bytesSinceSizes = 0;
};
