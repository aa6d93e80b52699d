#pragma once

#include "microphone/audiosource.h"
#include "microphone/speechengine.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <span>
#include <vector>

class JobControl;
class QThread;

// Makes an engine, on the worker; throws MicrophoneError (NoRecognizer when its model is missing).
using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;

// Audio level (0-100) and interference, judged from the samples every tenth of a second.
class LevelMeter
{
public:
    enum Interference
    {
        None = 0,
        Noise = 1,
        NoSignal = 2,
        TooLoud = 3,
        TooQuiet = 4,
        TooFast = 5,
        TooSlow = 6
    };

    explicit LevelMeter(int sampleRate);
    // Calls level(int) for every full tenth of a second, and interference(int) when the judgement
    // changes (back to None when the trouble is over).
    void add(std::span<const qint16> samples, const std::function<void(int)> &level,
             const std::function<void(int)> &interference);

    static int LevelOf(std::span<const qint16> samples);

private:
    int m_windowSamples;
    std::vector<qint16> m_window;
    int m_silentWindows = 0;
    int m_current = None;
};

// The descriptions of the interference codes, in their order.
QString InterferenceDescription(int code);

class RecognitionWorker;

// The window's connection to recognition: an audio source and an engine that runs on a worker
// thread; every event arrives on the thread this object lives on, by these signals.
class DictationContext : public QObject
{
    Q_OBJECT

public:
    DictationContext(SpeechEngineFactory makeEngine, AudioSourceFactory openInput, QObject *parent = nullptr);
    ~DictationContext() override;

    // Checks the input, makes the engine on the worker, then opens the input at the engine's
    // rate. Throws MicrophoneError; a failed check throws before the first wait. A context that
    // is destroyed meanwhile ends the wait with an error.
    QCoro::Task<> start();
    bool isListening() const { return m_source != nullptr; }

Q_SIGNALS:
    void StartStream();
    void EndStream();
    void SoundStart();
    void SoundEnd();
    void PhraseStart();
    void Hypothesis(const QString &text);
    void Recognition(const QString &text);
    void FalseRecognition();
    void Interference(int code);
    void AudioLevel(int level);

private:
    SpeechEngineFactory m_makeEngine;
    AudioSourceFactory m_openInput;
    QThread *m_thread = nullptr;
    RecognitionWorker *m_worker = nullptr;
    std::unique_ptr<AudioSource> m_source;
    JobControl *m_loadControl = nullptr;
    bool m_loading = false; // while the engine is being made
    bool m_closing = false;
};
