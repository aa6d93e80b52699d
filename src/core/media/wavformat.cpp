#include "media/wavformat.h"

#include <QFile>
#include <QtEndian>

namespace {

quint16 le16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

constexpr int WaveFormatExtensible = 0xFFFE;
constexpr int MaxChunks = 64; // a real header has a handful; a broken one must not keep us reading

} // namespace

std::optional<WavFormat> ReadWavFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;

    std::optional<WavFormat> format;
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        const QByteArray id = head.left(4);
        const qint64 size = le32(head, 4);
        const qint64 start = file.pos();
        if (id == "fmt ") {
            const QByteArray fmt = file.read(qMin<qint64>(size, 40));
            if (fmt.size() < 16)
                return std::nullopt;
            WavFormat read;
            read.formatTag = le16(fmt, 0);
            read.channels = le16(fmt, 2);
            read.sampleRate = int(le32(fmt, 4));
            read.blockAlign = le16(fmt, 12);
            read.bitsPerSample = le16(fmt, 14);
            if (read.formatTag == WaveFormatExtensible) {
                if (fmt.size() < 26)
                    return std::nullopt;
                read.formatTag = le16(fmt, 24); // the sub-format GUID starts with the plain tag
            }
            format = read;
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            // Streamed recordings leave the size open (0 or all ones): the rest of the file is sound.
            const qint64 remaining = file.size() - start;
            format->dataBytes = (size == 0 || size > remaining) ? remaining : size;
            format->dataOffset = start;
            return format;
        }
        if (!file.seek(start + size + (size & 1))) // chunks are padded to an even size
            return std::nullopt;
    }
    return std::nullopt;
}
