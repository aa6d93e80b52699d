#pragma once

#include "microphone/audiosource.h"

#include <QObject>
#include <QString>
#include <memory>

class WavWriter;

// A wave-audio device driven by command strings, one open element at a time:
//   OPEN NEW TYPE WAVEAUDIO ALIAS <alias>
//   SET <alias> TIME FORMAT MS BITSPERSAMPLE <b> CHANNELS <c> SAMPLESPERSEC <r> BYTESPERSEC <r*c*b/8>
//   ALIGNMENT <c*b/8> RECORD <alias>     STOP <alias>     SAVE <alias> "<path>"     CLOSE <alias>
// Words are read without regard to case. RECORD writes the sound to disk as it arrives: into the
// file named by setRecordingFile() when one is set, else into a temporary file; SAVE completes it
// and, for another path, moves it there (never over an existing file).
class WaveAudioDevice : public QObject
{
    Q_OBJECT

public:
    explicit WaveAudioDevice(AudioSourceFactory openInput = OpenMicrophone, QObject *parent = nullptr);
    ~WaveAudioDevice() override;

    // Sends one command; true when it was carried out, else lastError() says why.
    bool sendString(const QString &command);
    QString lastError() const { return m_lastError; }
    // Error code of the last failure (a MicrophoneCode when the input could not be opened).
    quint32 lastErrorCode() const { return m_lastErrorCode; }

    // Where the next RECORD writes; an empty path chooses a temporary file.
    void setRecordingFile(const QString &path) { m_recordingFile = path; }
    bool isRecording() const { return m_source != nullptr; }
    qint64 recordedBytes() const;
    PcmFormat format() const { return m_format; }

private:
    bool fail(const QString &error, quint32 code = 0);
    bool open(const QStringList &words);
    bool set(const QStringList &words);
    bool record();
    bool stopRecording();
    bool save(const QString &path);
    void close();
    void discardRecording();

    AudioSourceFactory m_openInput;
    QString m_alias;
    PcmFormat m_format{11025, 1}; // the device's own default until SET
    QString m_recordingFile;
    std::unique_ptr<AudioSource> m_source;
    std::unique_ptr<WavWriter> m_writer;
    QString m_recorded; // the file holding what was recorded, until saved
    bool m_temporaryFile = false;
    QString m_lastError;
    quint32 m_lastErrorCode = 0;
};
