#pragma once

#include <QString>
#include <variant>

// How one service's answer reads, before any window decides what to show of it.

struct Transcript
{
    QString text; // as the service gave it, untrimmed; may be empty
};

// The service understood the audio and heard nobody speak.
struct NoSpeech
{
};

// The service answered, but not with a transcript.
struct ServiceRefused
{
    int status = 0;
    QString statusLine; // "HTTP/1.1 401 Unauthorized"
    QString body;       // the whole answer, decoded
};

// No usable answer: no connection, a time-out, an answer that cannot be read.
struct RequestFailed
{
    QString message;
};

using TranscriptionOutcome = std::variant<Transcript, NoSpeech, ServiceRefused, RequestFailed>;
