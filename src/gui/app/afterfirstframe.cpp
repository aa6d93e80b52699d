#include "app/afterfirstframe.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

constexpr int LatestStartMs = 1000;

// Watches the window's paint events; the first one schedules the work for when the frame has
// been drawn and handed to the screen.
class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QWidget *window, QObject *context, std::function<void()> work)
        : QObject(window), m_context(context), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(LatestStartMs, this, [this] { runOnce(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { runOnce(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void runOnce()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_context)
            m_work();
        deleteLater();
    }

    QPointer<QObject> m_context;
    std::function<void()> m_work;
    bool m_done = false;
};

} // namespace

void RunAfterFirstFrame(QWidget *window, QObject *context, std::function<void()> work)
{
    new FirstFrameWatch(window, context, std::move(work));
}
