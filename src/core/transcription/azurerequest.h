#pragma once

#include "media/audiopieces.h"
#include "platform/httpclient.h"
#include "transcription/outcome.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class JobControl;

// The Azure speech exchange, without any window: a token for the key, then one recognition request
// per piece of audio, and how the answers read.

// The service takes at most 60 seconds of 16-bit PCM, mono, 16 kHz WAV per request; longer audio
// goes in pieces of this length.
constexpr qint64 AzurePieceMs = 55'000;
constexpr int AzureSampleRate = 16'000;

// A WAV file the service takes as it is, judged by its header, not its name.
bool IsAzureReadyWav(const QString &path);

// The region becomes the first label of both host names, so it must be one plain label: letters,
// digits and inner hyphens. Empty when it is; otherwise what the user is told.
QString AzureRegionProblem(const QString &region);

struct AzureInput
{
    QString region; // as typed; checked with AzureRegionProblem
    QString key;    // as typed, untrimmed
    QString locale; // "en-US"
};

HttpRequest BuildAzureTokenRequest(const AzureInput &input);
HttpRequest BuildAzureRecognitionRequest(const AzureInput &input, const QString &token,
                                         const QString &wavPath);

// An answer with a "DisplayText" string: that text, unchanged. Status 200 with silence or noise
// only (NoMatch, InitialSilenceTimeout, BabbleTimeout): NoSpeech. Any other answer below 500:
// ServiceRefused with its body. 500 or more: RequestFailed with the status line.
TranscriptionOutcome ReadAzureAnswer(const HttpResponse &response);

struct AzureRecognition
{
    // Transcript: every piece was answered and at least one had a display text; the texts of
    // those that had one, joined by one blank. NoSpeech: every piece was silent. Otherwise how the
    // piece failedPiece ended; the pieces after it were not sent.
    TranscriptionOutcome outcome;
    QString answer;       // the body of the last recognition answer, decoded
    QString recognized;   // before a failure: the texts of the pieces before it, joined
    int failedPiece = -1; // index into the pieces; -1 when none failed
};

// A token for the key (a refusal below 500 is taken as the token, as the service's own refusal
// then comes back from the recognition), then every piece with that token, in order; stops at
// the first piece that fails. `progress` counts the bytes of all pieces. A region that is not
// one plain label fails before anything is sent. A Stop and a piece that cannot be read are
// thrown (HttpError Cancelled and File).
QCoro::Task<AzureRecognition> RecognizeWithAzure(HttpClient::Options client, AzureInput input,
                                                 QList<AudioPiece> pieces, JobControl &control,
                                                 HttpProgressCallback progress = {});
