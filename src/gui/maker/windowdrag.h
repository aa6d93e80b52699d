#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

class QWidget;

// Moves a borderless window with the mouse: a press of any button but the right one on the
// window or one of the given parts starts dragging, each move shifts the window by the
// cursor's movement, and the release ends it.
class WindowDrag : public QObject
{
    Q_OBJECT

public:
    WindowDrag(QWidget *window, const QList<QWidget *> &handles);

    bool dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_dragging = false;
    QPoint m_lastCursor;
};
