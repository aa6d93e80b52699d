#pragma once

#include <QString>

// Test media made by the real ffmpeg from its generated sources: a stereo 44.1 kHz 440 Hz tone
// and, when asked, a small test picture. The container and codecs follow the file name's
// extension (.wav, .flac, .mp3, .mp4, .mkv, ...). Returns the full path, or an empty string (with a
// warning holding ffmpeg's complaint) when it could not be made.
QString MakeMedia(const QString &folder, const QString &fileName, double seconds, bool withVideo);

// What ffprobe reports about a file's first audio stream and whether it has a video stream.
struct MediaInfo
{
    bool valid = false; // ffprobe could read the file
    QString formatName; // container, e.g. "wav", "mp3"
    QString audioCodec; // e.g. "pcm_s16le", "mp3"; empty without audio
    int sampleRate = 0;
    int channels = 0;
    bool hasVideo = false;
    double seconds = 0;
};

MediaInfo ProbeMedia(const QString &path);
