#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

// Plays into the test microphone's pipe (with-pulseaudio.sh: $VOXTREL_TEST_MIC_FIFO) like a live
// microphone: 16 kHz mono samples in real time, from a thread of its own, and the hiss of a quiet
// room while nothing is said (about -65 dBFS, as a desktop microphone hears one).
class MicrophoneFeeder
{
public:
    MicrophoneFeeder();
    ~MicrophoneFeeder();
    MicrophoneFeeder(const MicrophoneFeeder &) = delete;
    MicrophoneFeeder &operator=(const MicrophoneFeeder &) = delete;

    // False (with a warning) when there is no pipe to play into.
    bool isOpen() const { return m_fd >= 0; }
    // Queues the samples after whatever is still to be played.
    void say(const QByteArray &samples);
    // Samples of pure zeros instead of the hiss while nothing is said: a dead input.
    void setDeadQuiet(bool dead) { m_deadQuiet = dead; }
    // Seconds of sound (said or hiss) played so far, and of queued speech still to play.
    double secondsPlayed() const;
    double secondsQueued() const;
    bool isSaying() const { return secondsQueued() > 0; }

private:
    void play();
    void fillPiece(QByteArray &piece);
    bool writeAll(const QByteArray &piece) const;

    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::deque<char> m_queue;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_deadQuiet{false};
    std::atomic<qint64> m_bytesPlayed{0};
    std::minstd_rand m_hiss{7};
    std::uniform_int_distribution<int> m_roomNoise{-30, 30};
};
