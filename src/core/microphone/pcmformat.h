#pragma once

// Signed 16-bit little-endian PCM, channels interleaved.
struct PcmFormat
{
    int sampleRate = 16000;
    int channels = 1;

    int bytesPerFrame() const { return 2 * channels; }
    int bytesPerSecond() const { return sampleRate * bytesPerFrame(); }
};
