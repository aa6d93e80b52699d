// Recording load: CPU time and peak memory while the wave-audio device records the microphone for
// ten minutes (or the minutes given), and the WAV's length against the sound fed to the pipe.
// Needs the sound server of tests/support/with-pulseaudio.sh, whose microphone is a pipe:
//
//   sh tests/support/with-pulseaudio.sh build/bench/recording_load [minutes]
//
// The CPU time includes the thread that feeds the pipe in real time.

#include "microphone/waveaudiodevice.h"
#include "support/microphonefeeder.h"
#include "support/wavbytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? QByteArray(argv[1]).toDouble() : 10.0;
    MicrophoneFeeder microphone;
    if (!microphone.isOpen() || minutes <= 0)
        return 1;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("MyRecord.wav"));
    WaveAudioDevice device;
    device.setRecordingFile(path);
    // A steady tone to record: every sample fed counts the same.
    QByteArray tone(16000 * 2, '\0');
    for (int i = 0; i < 16000; ++i)
        reinterpret_cast<qint16 *>(tone.data())[i] = qint16((i / 20) % 2 ? 8000 : -8000);
    for (int second = 0; second < int(minutes * 60) + 5; ++second)
        microphone.say(tone);
    QTest::qWait(500);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double fedBefore = microphone.secondsPlayed();
    QElapsedTimer clock;
    clock.start();
    if (!device.sendString(QStringLiteral("OPEN NEW TYPE WAVEAUDIO ALIAS qivspeech")) ||
        !device.sendString(QStringLiteral("SET qivspeech TIME FORMAT MS BITSPERSAMPLE 16 CHANNELS 2 "
                                          "SAMPLESPERSEC 44100 BYTESPERSEC 176400 ALIGNMENT 4")) ||
        !device.sendString(QStringLiteral("RECORD qivspeech"))) {
        std::fprintf(stderr, "%s\n", qPrintable(device.lastError()));
        return 1;
    }
    QTest::qWait(int(minutes * 60 * 1000));
    device.sendString(QStringLiteral("STOP qivspeech"));
    const double fed = microphone.secondsPlayed() - fedBefore;
    const double wall = double(clock.elapsed()) / 1000;
    device.sendString(QStringLiteral("SAVE qivspeech \"%1\"").arg(path));
    device.sendString(QStringLiteral("CLOSE qivspeech"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    QFile file(path);
    const std::optional<WavHeader> wav =
        file.open(QIODevice::ReadOnly) ? ParseWav(file.readAll()) : std::nullopt;
    if (!wav)
        return 1;
    std::printf("recorded %.1f s of wall time; fed %.3f s; the WAV holds %.3f s (%d Hz, %d channels)\n", wall,
                fed, wav->seconds(), wav->sampleRate, wav->channels);
    std::printf("CPU %.2f s (%.2f %% of one core); peak memory %ld KiB\n",
                cpuSeconds(after) - cpuSeconds(before), 100 * (cpuSeconds(after) - cpuSeconds(before)) / wall,
                after.ru_maxrss);
    return 0;
}
