#pragma once

#include "platform/httpclient.h"
#include "transcription/openairequest.h"

#include <stdexcept>

// Thrown when the user stopped the job; the job then ends without a message.
class JobStopped : public std::runtime_error
{
public:
    JobStopped() : std::runtime_error("Stopped") {}
};

// Sends the file and returns the transcript. Refusals and failures of the exchange are shown
// in a box here and give an empty result; a file that cannot be read for the upload is thrown
// to the job, as is JobStopped. The exchange runs off the calling thread, which keeps
// processing its events meanwhile.
QString RequestOpenAITranscription(const HttpClient::Options &client, const OpenAITranscriptionInput &input,
                                   const CancelToken &cancel, const HttpProgressCallback &progress);
