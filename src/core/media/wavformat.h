#pragma once

#include <QString>
#include <optional>

// What a RIFF WAVE file's header says about its sound.
struct WavFormat
{
    int formatTag = 0; // 1 = integer PCM; an extensible header gives its sub-format's tag
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;    // bytes per frame (one sample of every channel)
    qint64 dataBytes = 0;  // of the sound data, cut to what the file really holds
    qint64 dataOffset = 0; // where the sound data starts in the file

    qint64 frames() const { return blockAlign > 0 ? dataBytes / blockAlign : 0; }
    qint64 durationMs() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
    bool isPcm16BitMono(int rate) const
    {
        return formatTag == 1 && channels == 1 && sampleRate == rate && bitsPerSample == 16 &&
               blockAlign == 2;
    }
};

// Reads the header of the file at the path, whatever its name; nothing when it is not a WAV file
// with a format chunk before its sound data.
std::optional<WavFormat> ReadWavFormat(const QString &path);
