#pragma once

#include "dialogs/messagedialog.h"

#include <QList>

// Answers message boxes in advance and records each one, so no test blocks on a modal box.
// Boxes without a queued answer are closed with their first button. A recorder made while
// another lives takes the boxes until it goes, then hands back to the other.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    void setNextAnswer(int result) { m_answers.append(result); }

    const QList<MessageDialogRequest> &shown() const { return m_shown; }
    int count() const { return static_cast<int>(m_shown.size()); }
    const MessageDialogRequest &last() const { return m_shown.constLast(); }
    void clear() { m_shown.clear(); }

private:
    MessageDialogAnswerer m_previous;
    QList<int> m_answers;
    QList<MessageDialogRequest> m_shown;
};
