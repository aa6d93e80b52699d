// The WAV header reader against any file, and against headers written any legal way: other
// chunks before and between, odd chunk sizes and their padding, the plain, extended and
// extensible format chunk, a data size that is exact, open (0 or all ones) or larger than the
// file. A written header reads back exactly; the sound data never reaches past the file.
//
// Input: a mode byte. Even: the header's fields and layout. Odd: the rest is the whole file.

#include "fuzzinput.h"
#include "media/wavformat.h"

#include <QtEndian>

namespace {

QByteArray le16(quint16 v)
{
    QByteArray b(2, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray chunk(const QByteArray &id, const QByteArray &body, quint32 declared)
{
    QByteArray bytes = id + le32(declared) + body;
    if (body.size() % 2 && declared == quint32(body.size()))
        bytes += '\0'; // padding to an even size
    return bytes;
}

QByteArray otherChunks(FuzzInput &in)
{
    static const char *const ids[] = {"LIST", "JUNK", "bext", "fact"};
    QByteArray bytes;
    for (int n = in.pick(3); n > 0; --n) {
        const QByteArray body(in.pick(20), 'j');
        bytes += chunk(ids[in.pick(4)], body, quint32(body.size()));
    }
    return bytes;
}

QString describe(const WavFormat &f)
{
    return QStringLiteral("tag %1, %2 channels, %3 Hz, %4 bits, block %5, %6 data bytes")
        .arg(f.formatTag)
        .arg(f.channels)
        .arg(f.sampleRate)
        .arg(f.bitsPerSample)
        .arg(f.blockAlign)
        .arg(f.dataBytes);
}

void checkWrittenHeader(FuzzInput &in)
{
    WavFormat expected;
    const bool extensible = in.flag();
    quint16 tag = in.word();
    if (!extensible && tag == 0xFFFE)
        tag = 1; // that tag says the chunk is the extensible one
    expected.formatTag = extensible ? in.word() : tag;
    expected.channels = in.word();
    expected.sampleRate = in.word();
    expected.sampleRate *= 1 + in.pick(8);
    expected.bitsPerSample = in.word();
    expected.blockAlign = in.word();

    QByteArray fmt = le16(extensible ? 0xFFFE : tag) + le16(quint16(expected.channels)) +
                     le32(quint32(expected.sampleRate)) +
                     le32(quint32(expected.sampleRate) * quint32(expected.blockAlign)) +
                     le16(quint16(expected.blockAlign)) + le16(quint16(expected.bitsPerSample));
    if (extensible)
        fmt += le16(22) + le16(quint16(expected.bitsPerSample)) + le32(4) +
               le16(quint16(expected.formatTag)) +
               QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    else if (in.flag())
        fmt += le16(0); // the extended form with no extra bytes

    const QByteArray sound(in.pick(64), 's');
    const QByteArray after = in.flag() ? chunk("LIST", "INFO", 4) : QByteArray();
    quint32 declared = quint32(sound.size());
    switch (in.pick(4)) {
    case 1:
        declared = 0; // streamed: the rest of the file
        break;
    case 2:
        declared = 0xFFFFFFFF;
        break;
    case 3:
        declared = quint32(sound.size() + after.size() + 1 + in.pick(100)); // cut short
        break;
    }
    const qint64 rest =
        sound.size() + (declared == quint32(sound.size()) ? sound.size() % 2 : 0) + after.size();
    expected.dataBytes = declared == 0 || declared > rest ? rest : declared;

    QByteArray body = "WAVE" + otherChunks(in);
    body += chunk("fmt ", fmt, quint32(fmt.size()));
    body += otherChunks(in);
    body += chunk("data", sound, declared) + after;
    const QByteArray file = "RIFF" + le32(quint32(body.size())) + body;
    const QString path = ScratchPath(QStringLiteral("sound.wav"));
    WriteBytes(path, file);

    const std::optional<WavFormat> read = ReadWavFormat(path);
    FUZZ_CHECK(read, QStringLiteral("not read: ") + Visible(file));
    const bool same = read->formatTag == expected.formatTag && read->channels == expected.channels &&
                      read->sampleRate == expected.sampleRate &&
                      read->bitsPerSample == expected.bitsPerSample &&
                      read->blockAlign == expected.blockAlign && read->dataBytes == expected.dataBytes;
    FUZZ_CHECK(
        same,
        QStringLiteral("wrote %1\nread  %2\n%3").arg(describe(expected), describe(*read), Visible(file)));
}

void checkAnyFile(FuzzInput &in)
{
    const QByteArray file = in.rest();
    const QString path = ScratchPath(QStringLiteral("sound.wav"));
    WriteBytes(path, file);
    const std::optional<WavFormat> read = ReadWavFormat(path);
    if (!read)
        return;
    // The RIFF header, the chunk headers and the 16 bytes of the least format come first.
    const qint64 headers = 12 + 8 + 16 + 8;
    FUZZ_CHECK(read->dataBytes >= 0 && read->dataBytes <= file.size() - headers,
               describe(*read) + QStringLiteral(" in a file of %1 bytes").arg(file.size()));
    FUZZ_CHECK(read->frames() >= 0 && read->durationMs() >= 0, describe(*read));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkAnyFile, checkWrittenHeader);
}

QList<FuzzSeed> FuzzSeeds()
{
    // 16 kHz mono 16-bit PCM, as the Azure service takes it, and a streamed stereo recording.
    const QByteArray mono = FuzzInputWriter()
                                .byte(0)
                                .byte(0)
                                .word(1)
                                .word(1)
                                .word(16000)
                                .byte(0)
                                .word(16)
                                .word(2)
                                .byte(0)
                                .byte(40)
                                .byte(0)
                                .byte(0)
                                .bytes();
    const QByteArray stereo = FuzzInputWriter()
                                  .byte(0)
                                  .byte(1)
                                  .word(0xFFFE)
                                  .word(1)
                                  .word(2)
                                  .word(22050)
                                  .byte(1)
                                  .word(16)
                                  .word(4)
                                  .byte(33)
                                  .byte(1)
                                  .byte(1)
                                  .byte(2)
                                  .bytes();
    const QByteArray raw =
        QByteArray("RIFF\x2C\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3E\x00\x00"
                   "\x00\x7D\x00\x00\x02\x00\x10\x00"
                   "data\x08\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04\x00",
                   52);
    return {
        {QStringLiteral("written-mono"), mono},
        {QStringLiteral("written-extensible-stereo"), stereo},
        {QStringLiteral("file-mono"), FuzzInputWriter().byte(1).rest(raw).bytes()},
    };
}
