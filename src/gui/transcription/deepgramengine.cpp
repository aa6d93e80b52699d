#include "transcription/jobframe.h"

// Not connected to its service yet.
QCoro::Task<> TAppForm::ConvertUsingDeepgram()
{
    co_return;
}
