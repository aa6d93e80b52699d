/*
 * Tests reading WAV headers, planning a duration into pieces of at most 55 s, and cutting a
 * recording into 16 kHz mono WAV pieces through the converter. Helpers in the anonymous namespace
 * build header variants by patching the bytes of a one-second WAV file. The test class makes two
 * recordings once in initTestCase and keeps one JobControl. Every cut runs under that JobControl,
 * and stopEndsTheCutWithoutAFailure uses it to stop a cut part way.
 */
#include "jobs/jobcontrol.h"
#include "media/audiopieces.h"
#include "media/wavformat.h"
#include "support/mediamaker.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"
#include "support/waitforjob.h"
#include "support/wavbytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <qcoro/qcorotask.h>

namespace {

using Span = QPair<qint64, qint64>;

// Writes the low "size" bytes of value, least significant first, over bytes that must already
// exist. For example, 40 with size 4 becomes 28 00 00 00.
void putLe(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Header variants of a 16 kHz mono WAV of one second (32,000 bytes of sound at offset 44).
QByteArray oneSecond()
{
    // 16000 samples of 2 bytes give the 32,000 sound bytes that every readable row expects.
    return MakePcmWav(16000, 1, 1.0);
}

QByteArray withOpenSize()
{
    QByteArray wav = oneSecond();
    // Offset 40 is the data chunk's size field in the 44-byte header. Leaving it open makes the
    // reader rely on the bytes actually present, and the row still expects 32,000.
    putLe(wav, 40, 0xFFFFFFFFu, 4);
    return wav;
}

QByteArray withListChunkFirst()
{
    QByteArray wav = oneSecond();
    QByteArray list("LIST");
    // A chunk of size 5 is followed by one pad byte so the next chunk starts on an even offset. It
    // goes right after the 12-byte RIFF header.
    list.append(QByteArray::fromHex("05000000")).append("INFOx").append('\0'); // odd size, padded
    return wav.left(12) + list + wav.mid(12);
}

QByteArray extensible()
{
    // fmt grows from 16 to 40 bytes: tag 0xFFFE, then cbSize, valid bits, channel mask, sub-format.
    QByteArray wav = oneSecond();
    // The 16-byte fmt body sits at 20..36, after the "fmt " id and its size field.
    QByteArray fmt = wav.mid(20, 16);
    putLe(fmt, 0, 0xFFFE, 2);
    QByteArray tail(24, '\0');
    // The tail holds, in order: 22 as cbSize, 16 valid bits, a channel mask of 4, and the
    // sub-format tag 1 in its first two bytes. The rest is left zero.
    putLe(tail, 0, 22, 2);
    putLe(tail, 2, 16, 2);
    putLe(tail, 4, 4, 4);
    putLe(tail, 8, 1, 2); // PCM sub-format
    // The first 16 bytes are the RIFF header plus the "fmt " id. The new size 40 replaces the old
    // 16, and wav.mid(36) is the unchanged data chunk.
    QByteArray head = wav.left(16);
    QByteArray size(4, '\0');
    putLe(size, 0, 40, 4);
    return head + size + fmt + tail + wav.mid(36);
}

QByteArray dataBeforeFormat()
{
    const QByteArray wav = oneSecond();
    // The data chunk at 36 is moved ahead of the fmt chunk at 12..36. The readsWavHeaders row
    // expects the reader to reject this order.
    return wav.left(12) + wav.mid(36) + wav.mid(12, 24);
}

} // namespace

class AudioPiecesTest : public QObject
{
    Q_OBJECT

private:
    // Holds both recordings for the whole test case and is removed with them at the end.
    QTemporaryDir m_media;
    QString m_long;   // 130 s, 16 kHz mono
    QString m_stereo; // 60 s, 44.1 kHz stereo, made by ffmpeg
    // Shared by every cut, so a stop issued in one test slot reaches the cut running in that slot.
    JobControl m_control;

    // Plans pieces of at most 55 s over durationMs and cuts them into folder while a Scope on
    // m_control is open. It waits for the job to end and returns its pieces or failure.
    AudioCut cut(const QString &source, qint64 durationMs, const QString &folder, StringCommandLog &log)
    {
        JobControl::Scope job(m_control);
        return WaitForJob(
            CutAudioIntoPieces(source, PlanAudioPieces(durationMs, 55'000), folder, log, m_control));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The long recording is written directly as PCM bytes. The stereo one needs the converter,
        // so initTestCase fails early if either one is missing.
        m_long = WritePcmWav(m_media.path(), QStringLiteral("lecture.wav"), 16000, 1, 130.0);
        m_stereo = MakeMedia(m_media.path(), QStringLiteral("stereo.wav"), 60.0, false);
        QVERIFY(!m_long.isEmpty() && !m_stereo.isEmpty());
    }

    void readsWavHeaders_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("dataBytes");
        QTest::newRow("plain") << oneSecond() << true << qint64(32'000);
        QTest::newRow("size left open") << withOpenSize() << true << qint64(32'000);
        QTest::newRow("a padded chunk before the format") << withListChunkFirst() << true << qint64(32'000);
        QTest::newRow("extensible header") << extensible() << true << qint64(32'000);
        QTest::newRow("sound before the format") << dataBeforeFormat() << false << qint64(0);
        // Thirty bytes stop inside the fmt chunk, before any sound.
        QTest::newRow("cut short") << oneSecond().left(30) << false << qint64(0);
        QTest::newRow("not RIFF") << QByteArray("ID3\x03\x00 an mp3 pretending") << false << qint64(0);
    }

    void readsWavHeaders()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QFETCH(qint64, dataBytes);
        const QString path = m_media.filePath(QStringLiteral("header.wav"));
        QVERIFY(WriteFileBytes(path, file));
        const std::optional<WavFormat> format = ReadWavFormat(path);
        QCOMPARE(format.has_value(), readable);
        if (!readable)
            return;
        QVERIFY(format->isPcm16BitMono(16000));
        QCOMPARE(format->dataBytes, dataBytes);
        // 32,000 bytes at 16000 samples of 2 bytes each gives exactly 1000 ms.
        QCOMPARE(format->durationMs(), qint64(1000));
    }

    void tellsAStereoRecordingApart()
    {
        const std::optional<WavFormat> format = ReadWavFormat(m_stereo);
        QVERIFY(format);
        QCOMPARE(format->channels, 2);
        QCOMPARE(format->sampleRate, 44100);
        QVERIFY(!format->isPcm16BitMono(16000));
        // Allows 1 ms of rounding in the duration derived from a file made by the converter.
        QVERIFY(qAbs(format->durationMs() - 60'000) <= 1);
    }

    void plansPieces_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QList<Span>>("spans");
        // 130 s gives two full pieces and a last one of 20 s. The boundaries are shared, so each
        // piece starts where the previous one ended.
        QTest::newRow("130 s") << qint64(130'000)
                               << QList<Span>{{0, 55'000}, {55'000, 110'000}, {110'000, 130'000}};
        QTest::newRow("exactly one piece") << qint64(55'000) << QList<Span>{{0, 55'000}};
        // One millisecond past 55 s yields a separate 1 ms piece; a short remainder is not merged
        // into the one before it.
        QTest::newRow("one millisecond over") << qint64(55'001) << QList<Span>{{0, 55'000}, {55'000, 55'001}};
        QTest::newRow("two whole pieces") << qint64(110'000) << QList<Span>{{0, 55'000}, {55'000, 110'000}};
    }

    void plansPieces()
    {
        QFETCH(qint64, duration);
        QFETCH(QList<Span>, spans);
        QList<Span> planned;
        for (const AudioPiece &piece : PlanAudioPieces(duration, 55'000))
            planned.append({piece.startMs, piece.endMs});
        QCOMPARE(planned, spans);
    }

    // The pieces meet sample for sample: together they are the recording, nothing lost or doubled.
    void piecesPutTogetherAreTheRecording()
    {
        QTemporaryDir into;
        StringCommandLog log;
        const AudioCut result = cut(m_long, 130'000, into.path(), log);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QCOMPARE(result.pieces.size(), 3);
        QByteArray joined;
        for (const AudioPiece &piece : result.pieces) {
            // Every piece is written directly into the given folder, not into a subfolder.
            QCOMPARE(QFileInfo(piece.path).absolutePath(), QFileInfo(into.path()).absoluteFilePath());
            const std::optional<WavHeader> wav = ParseWav(ReadFileBytes(piece.path));
            QVERIFY(wav);
            QCOMPARE(wav->channels, 1);
            QCOMPARE(wav->sampleRate, 16000);
            // 16 kHz mono 16-bit is 32 bytes per millisecond, so a 55,000 ms piece carries
            // 1,760,000 sound bytes.
            QCOMPARE(qint64(wav->sound.size()), (piece.endMs - piece.startMs) * 32);
            joined += wav->sound;
        }
        // Joining the sound of all pieces reproduces the original sound bytes exactly, which rules
        // out lost or repeated samples at the boundaries.
        QVERIFY(joined == ParseWav(ReadFileBytes(m_long))->sound);
        // Each of the three converter runs closes its log block with one success line.
        QCOMPARE(log.text().count(QStringLiteral("Processing completed successfully.")), 3);
    }

    void piecesOfAStereoRecordingAreMono()
    {
        QTemporaryDir into;
        StringCommandLog log;
        const AudioCut result = cut(m_stereo, 60'000, into.path(), log);
        QCOMPARE(result.pieces.size(), 2);
        const std::optional<WavHeader> last = ParseWav(ReadFileBytes(result.pieces[1].path));
        QVERIFY(last);
        QCOMPARE(last->channels, 1);
        QCOMPARE(last->sampleRate, 16000);
        // 60 s minus the first 55 s piece leaves 5 s for the last piece.
        QVERIFY(qAbs(last->seconds() - 5.0) < 0.01);
    }

    void aFailedCutSaysWhyAndLeavesNoPiece_data()
    {
        QTest::addColumn<bool>("withConverter");
        QTest::addColumn<QString>("why");
        QTest::newRow("not audio") << true << "Invalid data found when processing input";
        QTest::newRow("no ffmpeg") << false << "ffmpeg was found neither in ";
    }

    void aFailedCutSaysWhyAndLeavesNoPiece()
    {
        QFETCH(bool, withConverter);
        QFETCH(QString, why);
        const QString notAudio = m_media.filePath(QStringLiteral("notes.wav"));
        QVERIFY(WriteFileBytes(notAudio, "A shopping list.\n"));
        QTemporaryDir noTools;
        std::optional<ScopedEnvironment> searchPath;
        // PATH points at an empty folder only for the no-converter row. The optional keeps that
        // override alive until the end of the test.
        if (!withConverter)
            searchPath.emplace("PATH", noTools.path());

        QTemporaryDir into;
        StringCommandLog log;
        // With a converter, the text file is the source and the converter fails on it. Without
        // one, the real recording is used, so only the missing tool can cause the failure.
        const AudioCut result = cut(withConverter ? notAudio : m_long, 130'000, into.path(), log);
        QVERIFY2(result.failure.contains(why), qPrintable(result.failure));
        QVERIFY(result.pieces.isEmpty());
        // A failed cut must leave no file behind in the target folder.
        QCOMPARE(QDir(into.path()).entryList(QDir::Files), QStringList());
    }

    void stopEndsTheCutWithoutAFailure()
    {
        QTemporaryDir into;
        StringCommandLog log;
        QTimer stopper;
        // A zero-interval timer polls on every pass of the event loop. It stops the job once the
        // second converter run has begun.
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (log.text().count(QStringLiteral("Commencing processing...")) >= 2)
                m_control.stop();
        });
        stopper.start(0);
        const AudioCut result = cut(m_long, 130'000, into.path(), log);
        QVERIFY(result.pieces.isEmpty());
        QVERIFY(result.failure.isEmpty());
        // The stop comes during the second run, so the third piece is never written and the cut
        // reports neither pieces nor a failure.
        QVERIFY(!QFileInfo::exists(QDir(into.path()).filePath(QStringLiteral("piece-003.wav"))));
    }

    void pieceFolderGoesWithEverythingInIt()
    {
        QTemporaryDir parent;
        QString folder;
        {
            // The piece folder is created under the parent, and on leaving this block it is
            // deleted together with the file written into it.
            const AudioPieceFolder pieces(parent.path());
            QVERIFY(pieces.isValid());
            folder = pieces.path();
            QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(parent.path()).absoluteFilePath());
            QVERIFY(WriteFileBytes(QDir(folder).filePath(QStringLiteral("piece-001.wav")), "x"));
        }
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(AudioPiecesTest)
#include "tst_audiopieces.moc"
