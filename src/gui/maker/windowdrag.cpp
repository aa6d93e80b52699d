/*
 * Lets a frameless window be moved by dragging it. The filter watches the window and each handle.
 * A press records the cursor's global position, each move shifts the window by the change since
 * the last event, and a release stops the drag. Every event is still passed on to its target.
 */
#include "maker/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

WindowDrag::WindowDrag(QWidget *window, const QList<QWidget *> &handles) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    for (QWidget *handle : handles)
        handle->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::RightButton) {
            m_dragging = true;
            m_lastCursor = press->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint cursor = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // Global coordinates stay correct even though the window moves under the cursor; a
            // cursor going from (100,50) to (104,47) moves the window by (4,-3).
            m_window->move(m_window->pos() + cursor - m_lastCursor);
            m_lastCursor = cursor;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
