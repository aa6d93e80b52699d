#pragma once

#include "dialogs/filedialogs.h"

#include <QList>

// Answers file dialogs in advance and records each request, so no test blocks on a modal
// dialog. A dialog without a queued answer is cancelled.
class FileDialogRecorder
{
public:
    FileDialogRecorder();
    ~FileDialogRecorder();
    FileDialogRecorder(const FileDialogRecorder &) = delete;
    FileDialogRecorder &operator=(const FileDialogRecorder &) = delete;

    void setNextFileName(const QString &path) { m_answers.append(path); }
    void setNextCancel() { m_answers.append(QString()); }

    const QList<FileDialogRequest> &requests() const { return m_requests; }
    int count() const { return static_cast<int>(m_requests.size()); }
    const FileDialogRequest &last() const { return m_requests.constLast(); }

private:
    QList<QString> m_answers;
    QList<FileDialogRequest> m_requests;
};
