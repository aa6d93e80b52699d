/*
 * Implements a small text command language for recording to WAV. sendString splits a command into
 * words and dispatches OPEN, SET, RECORD, STOP, SAVE and CLOSE; on failure each returns false
 * after fail stores a message and code. OPEN gives the device an alias that every later command
 * must name, and SET validates a new PCM format. RECORD opens an input from the factory and a
 * WavWriter, then streams samples into it; SAVE moves the finished file. When m_recordingFile is
 * empty the recording goes to a temporary file, which is removed on discard unless SAVE has moved
 * it.
 */
#include "microphone/waveaudiodevice.h"

#include "microphone/microphoneerror.h"
#include "microphone/wavwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {

bool is(const QString &word, const char *expected)
{
    return word.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// Words of a command; a double-quoted path stays one word, without its quotes.
QStringList wordsOf(const QString &command)
{
    // Group 1 is a quoted run and group 2 a run of non-space: SAVE rec "/tmp/my take.wav" gives
    // SAVE, rec and /tmp/my take.wav.
    static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    QStringList words;
    for (auto it = word.globalMatch(command); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        words.append(match.hasCaptured(1) ? match.captured(1) : match.captured(2));
    }
    return words;
}

} // namespace

WaveAudioDevice::WaveAudioDevice(AudioSourceFactory openInput, QObject *parent)
    : QObject(parent), m_openInput(std::move(openInput))
{
}

WaveAudioDevice::~WaveAudioDevice()
{
    // What was recorded stays where it was written; only the input is let go.
    m_source.reset();
    if (m_writer)
        m_writer->finish();
}

bool WaveAudioDevice::fail(const QString &error, quint32 code)
{
    m_lastError = error;
    // A zero code becomes Failed, so a failure always carries a nonzero code.
    m_lastErrorCode = code ? code : MicrophoneCode::Failed;
    return false;
}

qint64 WaveAudioDevice::recordedBytes() const
{
    return m_writer ? m_writer->dataBytes() : 0;
}

bool WaveAudioDevice::sendString(const QString &command)
{
    // Cleared on every command, so the last error describes only the latest command.
    m_lastError.clear();
    m_lastErrorCode = 0;
    const QStringList words = wordsOf(command);
    if (words.isEmpty())
        return fail(QStringLiteral("An empty command"));
    const QString &verb = words.first();
    if (is(verb, "OPEN"))
        return open(words);
    // Every verb but OPEN must name the open alias as its second word, ignoring case; with no
    // device open every such command fails here.
    if (words.size() < 2 || m_alias.isEmpty() || words[1].compare(m_alias, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("No open device is named \"%1\"").arg(words.value(1)));
    if (is(verb, "SET"))
        return set(words);
    if (is(verb, "RECORD") && words.size() == 2)
        return record();
    if (is(verb, "STOP") && words.size() == 2)
        return stopRecording();
    if (is(verb, "SAVE") && words.size() == 3)
        return save(words[2]);
    if (is(verb, "CLOSE") && words.size() == 2) {
        close();
        return true;
    }
    return fail(QStringLiteral("Unknown command: %1").arg(command));
}

bool WaveAudioDevice::open(const QStringList &words)
{
    // Exactly six words are accepted, as in OPEN NEW TYPE WAVEAUDIO ALIAS rec.
    if (words.size() != 6 || !is(words[1], "NEW") || !is(words[2], "TYPE") || !is(words[3], "WAVEAUDIO") ||
        !is(words[4], "ALIAS"))
        return fail(QStringLiteral("Only a new wave-audio element can be opened"));
    if (!m_alias.isEmpty())
        return fail(QStringLiteral("The device \"%1\" is already open").arg(m_alias));
    m_alias = words[5];
    // Each OPEN resets the format to 11025 Hz mono.
    m_format = PcmFormat{11025, 1};
    return true;
}

bool WaveAudioDevice::set(const QStringList &words)
{
    if (m_source)
        return fail(QStringLiteral("The format cannot change while recording"));
    // Settings are applied to a copy, so a failing SET leaves m_format unchanged.
    PcmFormat format = m_format;
    int bits = 16;
    int bytesPerSecond = -1;
    int alignment = -1;
    for (int i = 2; i < words.size(); ++i) {
        // Reads the word after the setting and advances past it; a missing word reads as 0, and a
        // non-number or a value of 0 or less fails.
        const auto number = [&](int &into) {
            bool ok = false;
            into = i + 1 < words.size() ? words[i + 1].toInt(&ok) : 0;
            ++i;
            return ok && into > 0;
        };
        // TIME FORMAT MS is accepted and skipped, consuming three words.
        if (is(words[i], "TIME") && i + 2 < words.size() && is(words[i + 1], "FORMAT")) {
            if (!is(words[i + 2], "MS"))
                return fail(QStringLiteral("Only milliseconds are known as a time format"));
            i += 2;
        } else if (is(words[i], "BITSPERSAMPLE")) {
            if (!number(bits) || bits != 16)
                return fail(QStringLiteral("Only 16 bits per sample can be recorded"));
        } else if (is(words[i], "CHANNELS")) {
            if (!number(format.channels) || format.channels > 2)
                return fail(QStringLiteral("Only one or two channels can be recorded"));
        } else if (is(words[i], "SAMPLESPERSEC")) {
            if (!number(format.sampleRate) || format.sampleRate < 8000 || format.sampleRate > 192000)
                return fail(QStringLiteral("That sample rate cannot be recorded"));
        } else if (is(words[i], "BYTESPERSEC")) {
            if (!number(bytesPerSecond))
                return fail(QStringLiteral("BYTESPERSEC needs a number"));
        } else if (is(words[i], "ALIGNMENT")) {
            if (!number(alignment))
                return fail(QStringLiteral("ALIGNMENT needs a number"));
        } else {
            return fail(QStringLiteral("Unknown setting: %1").arg(words[i]));
        }
    }
    // These are only checked when given: 22050 Hz stereo needs BYTESPERSEC 88200 (22050 × 4) and
    // ALIGNMENT 4.
    if ((bytesPerSecond != -1 && bytesPerSecond != format.bytesPerSecond()) ||
        (alignment != -1 && alignment != format.bytesPerFrame()))
        return fail(QStringLiteral("The bytes per second or the alignment do not match the format"));
    m_format = format;
    return true;
}

bool WaveAudioDevice::record()
{
    // RECORD while already recording does nothing and reports success.
    if (m_source)
        return true;
    // The previous recording is dropped, deleting it if it was temporary, before a new one begins.
    discardRecording();
    QString path = m_recordingFile;
    m_temporaryFile = path.isEmpty();
    if (m_temporaryFile) {
        QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/voxtrel-recording-XXXXXX.wav"));
        // Auto-removal is off so the file outlives the QTemporaryFile object; only its name is
        // kept for the writer.
        spool.setAutoRemove(false);
        if (!spool.open())
            return fail(QStringLiteral("No temporary file for the recording: %1").arg(spool.errorString()));
        path = spool.fileName();
    }
    try {
        m_source = m_openInput(m_format);
        m_source->start();
    } catch (const MicrophoneError &error) {
        // On an input failure the temporary file is removed and the error's text and code are
        // passed on.
        m_source.reset();
        if (m_temporaryFile)
            QFile::remove(path);
        return fail(error.failureText(), error.code());
    }
    m_writer = std::make_unique<WavWriter>(path, m_format);
    if (!m_writer->open()) {
        const QString reason = m_writer->errorString();
        m_source.reset();
        m_writer.reset();
        return fail(QStringLiteral("%1 cannot be written: %2").arg(path, reason));
    }
    m_recorded = path;
    // The connection ends when m_source is deleted, so stopping the recording also ends the
    // writing.
    connect(m_source.get(), &AudioSource::samples, this, [this](const QByteArray &pcm) {
        if (m_writer && !m_writer->append(pcm))
            m_source->stop(); // a full disk: what is on it stays readable
    });
    return true;
}

bool WaveAudioDevice::stopRecording()
{
    if (!m_source)
        return true;
    m_source->stop();
    // m_writer is kept after finishing, so recordedBytes still reports the size of the stopped
    // recording.
    m_source.reset();
    if (!m_writer->finish())
        return fail(QStringLiteral("%1 could not be completed: %2").arg(m_recorded, m_writer->errorString()));
    return true;
}

bool WaveAudioDevice::save(const QString &path)
{
    // A running recording is ended first, so the file is complete before it is moved.
    if (m_source)
        stopRecording();
    if (m_recorded.isEmpty())
        return fail(QStringLiteral("Nothing was recorded"));
    // Saving under the path the recording already has succeeds without moving anything.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(m_recorded).absoluteFilePath())
        return true;
    // An existing file is never overwritten.
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("%1 exists already").arg(path));
    // The destination's folder is created first, so the move can succeed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A rename when both lie on one file system, else a copy.
    if (!QFile::rename(m_recorded, path))
        return fail(QStringLiteral("The recording could not be saved as %1").arg(path));
    m_recorded = path;
    // A saved file no longer counts as temporary, so a later discard leaves it in place.
    m_temporaryFile = false;
    return true;
}

void WaveAudioDevice::close()
{
    // Closing stops, drops a temporary recording and clears the alias, after which OPEN can run
    // again.
    stopRecording();
    discardRecording();
    m_alias.clear();
}

void WaveAudioDevice::discardRecording()
{
    m_writer.reset();
    // Only a temporary recording is deleted; one written to m_recordingFile or saved elsewhere
    // stays.
    if (m_temporaryFile && !m_recorded.isEmpty())
        QFile::remove(m_recorded);
    m_recorded.clear();
    m_temporaryFile = false;
}
