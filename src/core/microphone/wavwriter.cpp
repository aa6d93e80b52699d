/*
 * Writes a WAV file incrementally. The 44-byte header goes out first with zero sizes. Samples are
 * then appended in whole frames, and the header's two size fields are rewritten in place about
 * once a second of sound and once more when the file is finished. The destructor finishes a file
 * still open. open() must succeed before append() is called.
 */
#include "microphone/wavwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <unistd.h>

namespace {

// RIFF header (12 bytes), then the fmt chunk (24 bytes), then the data chunk's tag and size (8
// bytes).
constexpr qint64 HeaderBytes = 44;
// A RIFF size field holds 32 bits: a longer recording keeps its first 4 GiB readable.
constexpr qint64 MaxDataBytes = 0xFFFFFFFFLL - HeaderBytes;

void putLe16(QByteArray &bytes, int at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void putLe32(QByteArray &bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

QByteArray headerFor(const PcmFormat &format, qint64 dataBytes)
{
    QByteArray header(HeaderBytes, '\0');
    header.replace(0, 4, "RIFF");
    // The RIFF size counts everything after its own first 8 bytes. For example, 1000 data bytes
    // give 36 + 1000 = 1036.
    putLe32(header, 4, quint32(HeaderBytes - 8 + dataBytes));
    header.replace(8, 8, "WAVEfmt ");
    putLe32(header, 16, 16);
    putLe16(header, 20, 1); // integer PCM
    putLe16(header, 22, quint16(format.channels));
    putLe32(header, 24, quint32(format.sampleRate));
    putLe32(header, 28, quint32(format.bytesPerSecond()));
    putLe16(header, 32, quint16(format.bytesPerFrame()));
    putLe16(header, 34, 16);
    header.replace(36, 4, "data");
    putLe32(header, 40, quint32(dataBytes));
    return header;
}

} // namespace

WavWriter::WavWriter(const QString &path, const PcmFormat &format)
    : m_path(path), m_format(format), m_file(path)
{
}

WavWriter::~WavWriter()
{
    if (m_file.isOpen())
        finish();
}

bool WavWriter::open()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The sizes start at zero, so a file cut off before the first update still reads as a valid,
    // empty sound.
    return m_file.write(headerFor(m_format, 0)) == HeaderBytes && m_file.flush();
}

bool WavWriter::append(const QByteArray &pcm)
{
    // Bytes left over from the last call go first. With 4-byte frames, 2 leftover plus 7 new give
    // 9: 8 are used and 1 is kept for next time.
    QByteArray whole = m_partialFrame + pcm;
    const qsizetype frameBytes = m_format.bytesPerFrame();
    const qsizetype usable = whole.size() - whole.size() % frameBytes;
    m_partialFrame = whole.mid(usable);
    // Past the size limit, further samples are dropped while the call still returns true.
    whole.truncate(std::min<qint64>(usable, MaxDataBytes - m_dataBytes));
    if (whole.isEmpty())
        return true;
    if (m_file.write(whole) != whole.size())
        return false;
    m_dataBytes += whole.size();
    m_bytesSinceSizes += whole.size();
    // The sizes are rewritten once at least a second's worth of bytes (per bytesPerSecond()) has
    // come in since the last rewrite.
    if (m_bytesSinceSizes >= m_format.bytesPerSecond())
        return writeSizes();
    return true;
}

bool WavWriter::finish()
{
    if (!m_file.isOpen())
        return false;
    const bool written = writeSizes();
    m_file.close();
    return written && m_file.error() == QFileDevice::NoError;
}

bool WavWriter::writeSizes()
{
    // The counter is reset even when the write below fails.
    m_bytesSinceSizes = 0;
    const QByteArray header = headerFor(m_format, m_dataBytes);
    // Only the two size fields are rewritten; the position then goes back to the end, so the next
    // append continues there.
    const qint64 end = m_file.pos();
    bool written = m_file.seek(4) && m_file.write(header.mid(4, 4)) == 4 && m_file.seek(40) &&
                   m_file.write(header.mid(40, 4)) == 4 && m_file.seek(end) && m_file.flush();
    // On disk, not only in the system's cache: a power cut keeps what the header counts.
    if (written)
        written = ::fdatasync(m_file.handle()) == 0;
    return written;
}
