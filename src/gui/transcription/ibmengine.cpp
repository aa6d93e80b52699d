#include "transcription/jobframe.h"

// Not connected to its service yet.
QCoro::Task<> TAppForm::ConvertUsingIBM()
{
    co_return;
}
