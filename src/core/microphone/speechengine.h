#pragma once

#include <QString>
#include <QtGlobal>
#include <span>

// What an engine reports while it listens. Called on the recognizer's worker thread.
class SpeechEventSink
{
public:
    virtual ~SpeechEventSink() = default;
    virtual void soundStart() = 0;
    virtual void soundEnd() = 0;
    virtual void phraseStart() = 0;
    virtual void hypothesis(const QString &text) = 0;
    virtual void recognition(const QString &text) = 0;
    virtual void falseRecognition() = 0;
};

// A speech recognition engine: fed one stream of 16-bit mono samples at its own rate, on one
// thread. Another engine plugs in here without the window knowing.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    virtual int sampleRate() const = 0;
    virtual void process(std::span<const qint16> samples, SpeechEventSink &sink) = 0;
    // The stream has ended: a phrase still open is recognized.
    virtual void finish(SpeechEventSink &sink) = 0;
};
