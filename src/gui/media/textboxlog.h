#pragma once

#include "media/commandrunner.h"

#include <QPlainTextEdit>
#include <QPointer>

// A command log shown in a text box (the main window's hidden MemoCMD). Writes nothing once the
// box is gone.
class TextBoxLog : public CommandLog
{
public:
    explicit TextBoxLog(QPlainTextEdit *edit) : m_edit(edit) {}
    void appendText(const QString &text) override;
    bool atLineStart() const override;

private:
    QPointer<QPlainTextEdit> m_edit;
};
