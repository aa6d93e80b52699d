#include "support/microphonefeeder.h"

#include <QtDebug>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int BytesPerSecond = 16000 * 2;
constexpr int PieceBytes = BytesPerSecond / 50; // 20 ms
// More than this left in the pipe means nobody is reading it.
constexpr int UnheardBytes = 5 * PieceBytes;

} // namespace

MicrophoneFeeder::MicrophoneFeeder()
{
    const char *fifo = std::getenv("VOXTREL_TEST_MIC_FIFO");
    if (!fifo) {
        qWarning("VOXTREL_TEST_MIC_FIFO is not set: run under tests/support/with-pulseaudio.sh");
        return;
    }
    m_fd = ::open(fifo, O_WRONLY | O_CLOEXEC);
    if (m_fd < 0) {
        qWarning("cannot open %s for writing", fifo);
        return;
    }
    m_thread = std::thread([this] { play(); });
}

MicrophoneFeeder::~MicrophoneFeeder()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void MicrophoneFeeder::say(const QByteArray &samples)
{
    const std::lock_guard lock(m_mutex);
    m_queue.insert(m_queue.end(), samples.begin(), samples.end());
}

double MicrophoneFeeder::secondsPlayed() const
{
    return double(m_bytesPlayed) / BytesPerSecond;
}

double MicrophoneFeeder::secondsQueued() const
{
    const std::lock_guard lock(m_mutex);
    return double(m_queue.size()) / BytesPerSecond;
}

void MicrophoneFeeder::fillPiece(QByteArray &piece)
{
    const std::lock_guard lock(m_mutex);
    for (int i = 0; i < piece.size(); i += 2) {
        qint16 sample = 0;
        if (m_queue.size() >= 2) {
            const auto low = static_cast<unsigned char>(m_queue.front());
            m_queue.pop_front();
            const auto high = static_cast<unsigned char>(m_queue.front());
            m_queue.pop_front();
            sample = qint16(low | (high << 8));
        } else if (!m_deadQuiet) {
            sample = qint16(m_roomNoise(m_hiss));
        }
        piece[i] = char(sample & 0xff);
        piece[i + 1] = char((sample >> 8) & 0xff);
    }
}

bool MicrophoneFeeder::writeAll(const QByteArray &piece) const
{
    for (qsizetype written = 0; written < piece.size();) {
        const ssize_t n = ::write(m_fd, piece.constData() + written, size_t(piece.size() - written));
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

void MicrophoneFeeder::play()
{
    QByteArray piece(PieceBytes, '\0');
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
        next += std::chrono::milliseconds(20);
        // The server reads the pipe only while somebody records. A live microphone's sound is
        // lost meanwhile, but a pipe would keep seconds of it and hand them over in one burst
        // when recording starts. So the hiss is dropped while the pipe is not being emptied;
        // speech still goes in, to be heard by the next listener.
        int waiting = 0;
        const bool unheard = ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > UnheardBytes;
        if (!unheard || isSaying()) {
            fillPiece(piece);
            if (!writeAll(piece))
                return;
            m_bytesPlayed += piece.size();
        }
        std::this_thread::sleep_until(next);
    }
}
