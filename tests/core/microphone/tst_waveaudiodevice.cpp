/*
 * Drives WaveAudioDevice through text commands passed to sendString, and reads failures back from
 * lastError and lastErrorCode. The first group of cases hands the device a SilentSource factory,
 * so only command parsing and device state are checked. The second group needs a PulseAudio server
 * whose microphone is fed through MicrophoneFeeder. Each alias moves through the order the first
 * data row shows: open, set the format, record, stop, save, close. setRecordingFile names the file
 * before RECORD, and ParseWav reads that file back to check its rate, channels, duration and
 * samples.
 */
#include "microphone/microphoneerror.h"
#include "microphone/waveaudiodevice.h"
#include "support/microphonefeeder.h"
#include "support/scopedenvironment.h"
#include "support/speechmaker.h"
#include "support/testfiles.h"
#include "support/wavbytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Every later command must repeat the alias this opens; the "words in any case" row shows the
// alias is matched without regard to case.
const QString Open = u"OPEN NEW TYPE WAVEAUDIO ALIAS qivspeech"_s;
// The figures must agree: 44100 samples × 2 channels × 2 bytes gives 176400 bytes per second, and
// 2 × 2 gives an alignment of 4. The "do not match" row breaks this by giving 88200.
const QString Set = u"SET qivspeech TIME FORMAT MS BITSPERSAMPLE 16 CHANNELS 2 SAMPLESPERSEC 44100 "
                    "BYTESPERSEC 176400 ALIGNMENT 4"_s;

// A source that says nothing: for the commands alone, no input is needed.
class SilentSource : public AudioSource
{
public:
    // Both overrides do nothing, so RECORD can succeed although no sound ever reaches the device.
    void start() override {}
    void stop() override {}
};

// Passed to WaveAudioDevice in place of its default source factory; it ignores the requested
// format.
std::unique_ptr<AudioSource> silent(const PcmFormat &)
{
    return std::make_unique<SilentSource>();
}

} // namespace

// Some functions need the sound server of with-pulseaudio.sh (see tests/CMakeLists.txt).
class WaveAudioDeviceTest : public QObject
{
    Q_OBJECT

private:
    // All functions share this one folder for their files, so each function uses file names of its
    // own.
    QTemporaryDir m_folder;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // --- no sound needed

    void commands_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("lastError"); // of the last command; empty when all succeed
        // This row also saves to a quoted path that contains a space; commands() replaces %DIR%
        // with the temporary folder.
        QTest::newRow("the six in their order") << QStringList{Open,
                                                               Set,
                                                               u"RECORD qivspeech"_s,
                                                               u"STOP qivspeech"_s,
                                                               u"SAVE qivspeech \"%DIR%/a b.wav\""_s,
                                                               u"CLOSE qivspeech"_s}
                                                << QString();
        QTest::newRow("words in any case")
            << QStringList{u"open new type waveaudio alias Qivspeech"_s, u"record QIVSPEECH"_s} << QString();
        // With no OPEN first, the alias is unknown, and the error text says so.
        QTest::newRow("record before open") << QStringList{u"RECORD qivspeech"_s} << u"No open device"_s;
        QTest::newRow("the alias already open") << QStringList{Open, Open} << u"already open"_s;
        QTest::newRow("another alias") << QStringList{Open, u"RECORD other"_s} << u"No open device"_s;
        QTest::newRow("bytes per second that do not match")
            << QStringList{Open, u"SET qivspeech CHANNELS 2 SAMPLESPERSEC 44100 BYTESPERSEC 88200"_s}
            << u"do not match"_s;
        QTest::newRow("8 bits") << QStringList{Open, u"SET qivspeech BITSPERSAMPLE 8"_s} << u"16 bits"_s;
        QTest::newRow("unknown verb") << QStringList{Open, u"PLAY qivspeech"_s} << u"Unknown command"_s;
        // SAVE after OPEN but before any RECORD has nothing to write and fails.
        QTest::newRow("save of nothing")
            << QStringList{Open, u"SAVE qivspeech \"x.wav\""_s} << u"Nothing was recorded"_s;
        QTest::newRow("closed, then used")
            << QStringList{Open, u"CLOSE qivspeech"_s, u"RECORD qivspeech"_s} << u"No open device"_s;
    }

    void commands()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, lastError);
        WaveAudioDevice device(silent);
        for (qsizetype i = 0; i < commands.size(); ++i) {
            // The copy is needed because replace() changes the string in place and commands[i] is
            // const.
            const QString command = QString(commands[i]).replace(u"%DIR%"_s, m_folder.path());
            const bool done = device.sendString(command);
            // Every command but the last must succeed. The last must fail only when lastError is
            // non-empty, and then its message must contain that text rather than equal it.
            if (i + 1 < commands.size() || lastError.isEmpty()) {
                QVERIFY2(done, qPrintable(command + u": "_s + device.lastError()));
            } else {
                QVERIFY(!done);
                QVERIFY2(device.lastError().contains(lastError), qPrintable(device.lastError()));
            }
        }
    }

    // A temporary recording saved elsewhere is moved there, and never over an existing file.
    void saveNeverOverwrites()
    {
        const QString taken = m_folder.filePath(u"taken.wav"_s);
        // The file starts with known contents, so any overwrite shows as changed bytes.
        QVERIFY(WriteFileBytes(taken, "keep me"));
        WaveAudioDevice device(silent);
        QVERIFY(device.sendString(Open) && device.sendString(Set) &&
                device.sendString(u"RECORD qivspeech"_s));
        // SAVE is sent while recording, with no STOP, and to a path that is already taken.
        QVERIFY(!device.sendString(u"SAVE qivspeech \"%1\""_s.arg(taken)));
        QCOMPARE(ReadFileBytes(taken), QByteArray("keep me"));
        const QString free = m_folder.filePath(u"free.wav"_s);
        // The failed SAVE left the recording in place, so it can still go to a free name as a
        // readable WAV.
        QVERIFY(device.sendString(u"SAVE qivspeech \"%1\""_s.arg(free)));
        QVERIFY(ParseWav(ReadFileBytes(free)));
    }

    void noSoundServerFailsAtRecord()
    {
        // PULSE_SERVER points at a socket path inside the temporary folder where no server
        // listens.
        ScopedEnvironment nowhere("PULSE_SERVER", u"unix:"_s + m_folder.filePath(u"no-server"_s));
        // The default constructor uses the real audio source, unlike the silent factory above.
        WaveAudioDevice device;
        const QString path = m_folder.filePath(u"never.wav"_s);
        device.setRecordingFile(path);
        // OPEN and SET need no server; the missing server only shows at RECORD.
        QVERIFY(device.sendString(Open) && device.sendString(Set));
        QVERIFY(!device.sendString(u"RECORD qivspeech"_s));
        QCOMPARE(device.lastErrorCode(), MicrophoneCode::NoAudioService);
        QVERIFY(device.lastError().contains(u"80045009"_s));
        // A failed RECORD must not leave the recording file on disk.
        QVERIFY(!QFileInfo::exists(path));
    }

    // --- with a sound server whose microphone is a pipe

    // What the pipe hears, resampled by the server, in a 44.1 kHz stereo file of the time recorded.
    void speechIsRecordedWhole()
    {
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        const QByteArray speech = SpeechSamples(u"Hello world."_s, u"slt"_s, 0.5);
        // Empty speech would make the loud-sample count below fail for an unrelated reason.
        QVERIFY(!speech.isEmpty());
        const QString path = m_folder.filePath(u"speech.wav"_s);
        WaveAudioDevice device;
        device.setRecordingFile(path);
        QVERIFY(device.sendString(Open) && device.sendString(Set));
        QVERIFY2(device.sendString(u"RECORD qivspeech"_s), qPrintable(device.lastError()));
        QElapsedTimer clock;
        // The clock starts just after RECORD succeeds, so `seconds` covers the 3 s wait plus the
        // time STOP takes.
        clock.start();
        microphone.say(speech);
        QTest::qWait(3000);
        QVERIFY(device.sendString(u"STOP qivspeech"_s));
        const double seconds = double(clock.elapsed()) / 1000;
        QVERIFY(device.sendString(u"SAVE qivspeech \"%1\""_s.arg(path)));
        QVERIFY(device.sendString(u"CLOSE qivspeech"_s));

        const std::optional<WavHeader> wav = ParseWav(ReadFileBytes(path));
        QVERIFY(wav);
        QCOMPARE(wav->sampleRate, 44100);
        QCOMPARE(wav->channels, 2);
        // The recorded length must be within 0.3 s of the time between RECORD and STOP.
        QVERIFY2(std::abs(wav->seconds() - seconds) < 0.3,
                 qPrintable(u"%1 s recorded in %2 s"_s.arg(wav->seconds()).arg(seconds)));
        // Both channels carry the mono speech.
        const auto *frames = reinterpret_cast<const qint16 *>(wav->sound.constData());
        const qsizetype count = wav->sound.size() / 4;
        qsizetype loud = 0;
        for (qsizetype i = 0; i < count; ++i) {
            QCOMPARE(frames[2 * i], frames[2 * i + 1]);
            // Frames above 3000 in magnitude count as loud. More than 1000 of them shows that
            // speech was captured, not silence.
            loud += std::abs(frames[2 * i]) > 3000;
        }
        QVERIFY(loud > 1000);
    }

    // A recorder killed mid-recording leaves a WAV that reads, holding all but the last second.
    void aKilledRecordingStaysReadable()
    {
        MicrophoneFeeder microphone;
        QVERIFY(microphone.isOpen());
        const QString path = m_folder.filePath(u"killed.wav"_s);
        QProcess recorder;
        // VOXTREL_RECORD_FOREVER is the path of a helper program fixed at compile time. It takes
        // the output path and prints "recording" once it has started.
        recorder.start(QStringLiteral(VOXTREL_RECORD_FOREVER), {path});
        QVERIFY(recorder.waitForReadyRead(10000));
        QCOMPARE(recorder.readLine().trimmed(), QByteArray("recording"));
        QElapsedTimer clock;
        clock.start();
        microphone.say(SpeechSamples(u"Hello world. This is a test."_s));
        QTest::qWait(3500);
        // On Unix, QProcess::kill sends SIGKILL, so the helper gets no chance to complete the
        // header.
        recorder.kill();
        QVERIFY(recorder.waitForFinished());
        const double seconds = double(clock.elapsed()) / 1000;

        const QByteArray bytes = ReadFileBytes(path);
        const std::optional<WavHeader> wav = ParseWav(bytes);
        QVERIFY(wav);
        QCOMPARE(wav->sampleRate, 44100);
        QCOMPARE(wav->channels, 2);
        // Bytes 40 to 43 of the 44-byte canonical header hold the size of the data chunk in
        // little-endian.
        const qint64 counted = qFromLittleEndian<quint32>(bytes.constData() + 40);
        QVERIFY(counted <= bytes.size() - 44); // the header never claims more than is there
        // The counted size must be a whole number of 4-byte stereo frames.
        QCOMPARE(counted % 4, 0);
        // Dividing by 176400 bytes per second turns the count into seconds. For example, 3.6 s
        // elapsed requires more than 2.1 s counted.
        QVERIFY2(double(counted) / 176400 > seconds - 1.5,
                 qPrintable(u"%1 s counted of %2 s"_s.arg(double(counted) / 176400).arg(seconds)));
    }
};

QTEST_GUILESS_MAIN(WaveAudioDeviceTest)
#include "tst_waveaudiodevice.moc"
