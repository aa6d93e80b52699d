/*
 * Reads a fuzz input as a stream of choices and length-prefixed pieces, and writes the same format
 * back for seeds built in code. FuzzInputWriter's byte, word, piece and rest produce exactly what
 * FuzzInput's methods of those names consume, provided they are called in the same order.
 * CheckRawOrBuilt uses the first byte to send an input to one of two checks. The other functions
 * serve targets: FuzzFail reports a broken property and aborts, Visible escapes text for messages,
 * and ScratchPath, ReadBytes and WriteBytes work on files in one per-process temporary folder.
 */
#include "fuzzinput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

FuzzInput::FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

quint8 FuzzInput::byte()
{
    // Past the end every read gives 0 and leaves m_at at m_size, so a short input still decodes to
    // a full set of choices.
    return m_at < m_size ? m_data[m_at++] : 0;
}

quint16 FuzzInput::word()
{
    // The high byte is read in its own statement because the order of two byte() calls inside one
    // expression is unspecified; bytes 0x01 0x02 give 0x0102.
    const quint16 high = byte();
    return quint16(high << 8 | byte());
}

QByteArray FuzzInput::piece()
{
    // The length byte is clamped to what is left. For example, a length of 200 with 10 bytes
    // remaining gives a 10-byte piece and uses up the input.
    const size_t length = std::min<size_t>(byte(), m_size - m_at);
    const QByteArray bytes(reinterpret_cast<const char *>(m_data + m_at), qsizetype(length));
    m_at += length;
    return bytes;
}

QByteArray FuzzInput::rest()
{
    const QByteArray bytes(reinterpret_cast<const char *>(m_data + m_at), qsizetype(m_size - m_at));
    m_at = m_size;
    return bytes;
}

int CheckRawOrBuilt(const uint8_t *data, size_t size, FuzzCheck raw, FuzzCheck built)
{
    FuzzInput in(data, size);
    // Only the low bit of the first byte decides: odd goes to raw, even goes to built. An empty
    // input reads 0 and is built.
    if (in.byte() & 1)
        raw(in);
    else
        built(in);
    return 0;
}

FuzzInputWriter &FuzzInputWriter::byte(quint8 b)
{
    m_bytes.append(char(b));
    return *this;
}

FuzzInputWriter &FuzzInputWriter::word(quint16 w)
{
    return byte(quint8(w >> 8)).byte(quint8(w & 0xFF));
}

FuzzInputWriter &FuzzInputWriter::piece(const QByteArray &bytes)
{
    // The length must fit the single length byte that FuzzInput::piece reads back.
    if (bytes.size() > 255)
        qFatal("a seed's piece is longer than 255 bytes");
    byte(quint8(bytes.size()));
    m_bytes += bytes;
    return *this;
}

FuzzInputWriter &FuzzInputWriter::rest(const QByteArray &bytes)
{
    m_bytes += bytes;
    return *this;
}

void FuzzFail(const char *property, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "\nProperty broken at %s:%d: %s\n%s\n", file, line, property,
                 detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

QString Visible(const QString &text)
{
    QString shown;
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            shown += QChar(c);
        else
            shown += QStringLiteral("\\u{%1}").arg(quint32(c), 0, 16);
    }
    return shown;
}

QString Visible(const QByteArray &bytes)
{
    QString shown;
    for (const char b : bytes) {
        const auto c = quint8(b);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            shown += QChar(c);
        else
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

QString ScratchPath(const QString &name)
{
    // Because it is static, every call shares one folder, which is made on first use and removed
    // when the object is destroyed at exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/voxtrel-fuzz-XXXXXX"));
    if (!folder.isValid())
        qFatal("no scratch folder: %s", qPrintable(folder.errorString()));
    return folder.filePath(name);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a null QByteArray, which callers can tell apart from
    // empty content with isNull.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return bytes.isNull() ? QByteArray("") : bytes; // an empty file is not a missing one
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write or a failed flush stops the run, so a check never goes on with a partly
    // written file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
}
