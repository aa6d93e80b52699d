/*
 * Logs each file-dialog request through a global answerer and answers with queued paths, where an
 * empty path means cancel.
 */
#include "support/gui/filedialogrecorder.h"

FileDialogRecorder::FileDialogRecorder()
{
    SetFileDialogAnswerer([this](const FileDialogRequest &request) {
        m_requests.append(request);
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    });
}

FileDialogRecorder::~FileDialogRecorder()
{
    SetFileDialogAnswerer({});
}
