#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Plays into the test microphone's pipe (with-pulseaudio.sh: $VOXTREL_TEST_MIC_FIFO) like a live
// microphone: 16 kHz mono samples in real time, from a thread of its own, and a faint hiss while
// nothing is said so that the stream never stalls.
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

    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::deque<char> m_queue;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_deadQuiet{false};
    std::atomic<qint64> m_bytesPlayed{0};
};
