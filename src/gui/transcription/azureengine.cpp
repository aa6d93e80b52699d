#include "transcription/jobframe.h"

// Not connected to its service yet.
QCoro::Task<> TAppForm::ConvertUsingAzure()
{
    co_return;
}
