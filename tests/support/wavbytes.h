#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A 16-bit PCM WAV file whose samples never repeat a stretch, so that pieces cut from it can be
// matched against it byte for byte.
QByteArray MakePcmWav(int sampleRate, int channels, double seconds);

// MakePcmWav written to folder/fileName; the full path, or empty when it could not be written.
QString WritePcmWav(const QString &folder, const QString &fileName, int sampleRate, int channels,
                    double seconds);

// The fields of a WAV file's header, read here without the product's own reader.
struct WavHeader
{
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray sound; // the data chunk's bytes
    double seconds() const
    {
        return sampleRate && channels && bitsPerSample
                   ? double(sound.size()) / (sampleRate * channels * (bitsPerSample / 8))
                   : 0.0;
    }
};

std::optional<WavHeader> ParseWav(const QByteArray &file);
