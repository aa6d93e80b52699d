/*
 * Builds 16-bit PCM WAV files in memory, with a 44-byte header and pseudo-random samples, and
 * parses WAV files by walking their RIFF chunks. The writer emits little-endian fields through
 * appendLe, while the parser reads them back on its own.
 */
#include "support/wavbytes.h"

#include "support/testfiles.h"

#include <QDir>
#include <QtEndian>

namespace {

// Appends the lowest `size` bytes of value, least significant first, e.g. 16 with size 2 gives
// 0x10 0x00.
void appendLe(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray MakePcmWav(int sampleRate, int channels, double seconds)
{
    // Partial frames are dropped: 0.5 s at 44100 Hz is 22050 frames, which in stereo is 88200 data
    // bytes.
    const qint64 frames = qint64(seconds * sampleRate);
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray wav("RIFF");
    // The RIFF size counts everything after these eight bytes, which is the 36 remaining header
    // bytes plus the data.
    appendLe(wav, 36 + dataBytes, 4);
    wav.append("WAVEfmt ");
    appendLe(wav, 16, 4);
    appendLe(wav, 1, 2); // PCM
    appendLe(wav, quint32(channels), 2);
    appendLe(wav, quint32(sampleRate), 4);
    appendLe(wav, quint32(sampleRate * channels * 2), 4);
    appendLe(wav, quint32(channels * 2), 2);
    appendLe(wav, 16, 2);
    wav.append("data");
    appendLe(wav, dataBytes, 4);
    wav.reserve(wav.size() + dataBytes);
    quint32 state = 0x9E3779B9u; // a plain linear congruential sequence
    for (qint64 i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits of each new state become one sample.
        appendLe(wav, state >> 16, 2);
    }
    return wav;
}

QString WritePcmWav(const QString &folder, const QString &fileName, int sampleRate, int channels,
                    double seconds)
{
    const QString path = QDir(folder).absoluteFilePath(fileName);
    return WriteFileBytes(path, MakePcmWav(sampleRate, channels, seconds)) ? path : QString();
}

std::optional<WavHeader> ParseWav(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavHeader header;
    bool haveFormat = false;
    qsizetype at = 12;
    // Chunks are scanned in order. A "fmt " chunk must come before "data", and any other chunk is
    // skipped.
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 16 <= file.size()) {
            header.formatTag = qFromLittleEndian<quint16>(file.constData() + body);
            header.channels = qFromLittleEndian<quint16>(file.constData() + body + 2);
            header.sampleRate = int(qFromLittleEndian<quint32>(file.constData() + body + 4));
            header.bitsPerSample = qFromLittleEndian<quint16>(file.constData() + body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            // If the declared data size runs past the end of the file, mid keeps only the bytes
            // that are present.
            header.sound = file.mid(body, size);
            return header;
        }
        // Chunk bodies are padded to an even length, so an odd size skips one extra byte.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}
