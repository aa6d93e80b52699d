/*
 * Appends command output at the end of a text box and reports whether the next write starts a
 * line; both calls still work after the box is destroyed.
 */
#include "media/textboxlog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void TextBoxLog::appendText(const QString &text)
{
    if (!m_edit)
        return;
    QTextCursor cursor(m_edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

bool TextBoxLog::atLineStart() const
{
    return !m_edit || m_edit->document()->lastBlock().text().isEmpty();
}
