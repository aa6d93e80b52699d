// Records the default input into the file named by its argument until it is killed; says
// "recording" on its output once the sound goes to disk.
#include "microphone/waveaudiodevice.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    WaveAudioDevice device;
    device.setRecordingFile(QString::fromLocal8Bit(argv[1]));
    for (const char *command :
         {"OPEN NEW TYPE WAVEAUDIO ALIAS qivspeech",
          "SET qivspeech TIME FORMAT MS BITSPERSAMPLE 16 CHANNELS 2 SAMPLESPERSEC 44100 "
          "BYTESPERSEC 176400 ALIGNMENT 4",
          "RECORD qivspeech"}) {
        if (!device.sendString(QString::fromLatin1(command))) {
            std::fprintf(stderr, "%s\n", qPrintable(device.lastError()));
            return 1;
        }
    }
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}
