/*
 * Checks WavWriter, which creates its file in open(), takes PCM bytes through append() and ends
 * with finish(). The files are read back with ParseWav and by raw header offsets. The checks show
 * four things: pieces of any size, even ones that split frames, give the same bytes; the header on
 * disk keeps up while writing goes on; missing folders are created; and a path that cannot exist
 * fails at open() with a message.
 */
#include "microphone/wavwriter.h"
#include "support/testfiles.h"
#include "support/wavbytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Bytes that never repeat a stretch, so a lost or moved byte shows.
QByteArray counting(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

} // namespace

class TestWavWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void pieceSizesDoNotMatter_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("piece");
        QTest::newRow("stereo, whole frames") << 2 << 4096;
        QTest::newRow("stereo, frames split") << 2 << 1001;
        // Three-byte pieces split every 2-byte mono sample at odd offsets.
        QTest::newRow("mono, odd bytes") << 1 << 3;
    }

    // The file reads back as exactly the samples given, with a header that says what they are.
    void pieceSizesDoNotMatter()
    {
        QFETCH(int, channels);
        QFETCH(int, piece);
        const QString path = m_folder.filePath(u"pieces.wav"_s);
        const PcmFormat format{44100, channels};
        // Two seconds plus 4 × channels bytes, which is two more frames. With 1001-byte pieces the
        // last append gets a short remainder.
        const QByteArray sound = counting(format.bytesPerSecond() * 2 + 4 * channels);
        WavWriter writer(path, format);
        QVERIFY(writer.open());
        for (qsizetype at = 0; at < sound.size(); at += piece)
            QVERIFY(writer.append(sound.mid(at, piece)));
        QVERIFY(writer.finish());

        const std::optional<WavHeader> wav = ParseWav(ReadFileBytes(path));
        QVERIFY(wav);
        QCOMPARE(wav->formatTag, 1);
        QCOMPARE(wav->channels, channels);
        QCOMPARE(wav->sampleRate, 44100);
        QCOMPARE(wav->bitsPerSample, 16);
        QCOMPARE(wav->sound, sound);
        // The header is exactly 44 bytes, with no further chunks after the data.
        QCOMPARE(ReadFileBytes(path).size(), 44 + sound.size());
    }

    // While it is still being written, the file on disk already counts what it holds, to within
    // the last second: what a crash would leave.
    void theHeaderKeepsUpWhileRecording()
    {
        const QString path = m_folder.filePath(u"live.wav"_s);
        const PcmFormat format{44100, 2};
        WavWriter writer(path, format);
        QVERIFY(writer.open());
        // Straight after open() the file already parses as a WAV with empty data.
        const std::optional<WavHeader> empty = ParseWav(ReadFileBytes(path));
        QVERIFY(empty);
        QCOMPARE(empty->sound.size(), 0);

        // 2.5 seconds of bytes are appended in 8820-byte pieces, with no finish() before the
        // checks.
        const QByteArray sound = counting(qsizetype(format.bytesPerSecond() * 2.5));
        for (qsizetype at = 0; at < sound.size(); at += 8820) // tenths of a second
            QVERIFY(writer.append(sound.mid(at, 8820)));
        const QByteArray onDisk = ReadFileBytes(path);
        const qint64 counted = qFromLittleEndian<quint32>(onDisk.constData() + 40);
        // At least 2 of the 2.5 seconds appended must already be counted in the header on disk.
        QVERIFY2(counted >= 2 * format.bytesPerSecond(), qPrintable(QString::number(counted)));
        QVERIFY(counted <= onDisk.size() - 44);
        // The RIFF size at offset 4 must equal the data size plus 36, the header bytes that follow
        // the first 8.
        QCOMPARE(qFromLittleEndian<quint32>(onDisk.constData() + 4), quint32(counted + 36));
        // The counted bytes are the first bytes given, in their order.
        QCOMPARE(onDisk.mid(44, counted), sound.left(counted));
        QVERIFY(writer.finish());
    }

    void aMissingFolderIsCreated()
    {
        // None of the three folders on this path exists yet.
        const QString path = m_folder.filePath(u"Desktop/not/yet/there.wav"_s);
        WavWriter writer(path, PcmFormat{44100, 2});
        QVERIFY(writer.open());
        QVERIFY(writer.finish());
        QVERIFY(ParseWav(ReadFileBytes(path)));
    }

    void aFileThatCannotBeMadeIsAnError()
    {
        const QString blocker = m_folder.filePath(u"blocker"_s);
        // A regular file stands where a folder is needed, so no file can be made below it.
        QVERIFY(WriteFileBytes(blocker, "a file, not a folder"));
        WavWriter writer(blocker + u"/inside.wav"_s, PcmFormat{44100, 2});
        QVERIFY(!writer.open());
        QVERIFY(!writer.errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWavWriter)
#include "tst_wavwriter.moc"
