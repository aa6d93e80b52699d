/*
 * Replaces the message answerer with one that logs each box and returns queued results, else the
 * first button's result; the destructor restores the previous answerer.
 */
#include "support/gui/messageboxrecorder.h"

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = SetMessageDialogAnswerer([this](const MessageDialogRequest &request) {
        m_shown.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return request.buttons.empty() ? int(ResultNone) : ResultOf(request.buttons.front());
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageDialogAnswerer(std::move(m_previous));
}
