/*
 * Shows a small frameless pop-up that stays on top, announces an update, and opens a download
 * address when its link is used. Three timers drive it. TimerStart fires once and grows the window
 * from a point to its placed rectangle. TimerClose counts m_countdown down once a second and then
 * shrinks the window to a point and closes it. TimerLink recolours the link every 100 ms from the
 * cursor position. animate keeps one geometry animation at a time. The link label is handled in
 * eventFilter, and WindowDrag lets the other parts move the window.
 */
#include "maker/newversion.h"

#include "app/endpoints.h"
#include "app/icons.h"
#include "dialogs/webpage.h"
#include "localisation/translation.h"
#include "maker/answertext.h"
#include "maker/windowdrag.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used both for the first resize and for the target rectangle of every grow and shrink.
constexpr QSize ClientSize(320, 68);

QFont tahoma(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Timers are parented to the owner, so they are deleted with it. They are not started here.
QTimer *makeTimer(QObject *owner, const QString &name, int intervalMs)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

TNewVer::TNewVer(const QString &productName, const QString &serverVersion, const QString &downloadAddress,
                 QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow), m_downloadAddress(downloadAddress)
{
    setObjectName(QStringLiteral("NewVer"));
    setAccessibleName(QStringLiteral("Update available"));
    setFont(tahoma(11));
    setCursor(Qt::ArrowCursor);
    // With the Tool flag, this lets the pop-up appear without taking focus away from the user's
    // window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The animation passes through sizes below what the layout asks for.
    setMinimumSize(1, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);

    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(0);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    row->addWidget(Image1);

    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(4, 4, 4, 4);
    middle->setSpacing(0);
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma(13, true));
    Label1->setAlignment(Qt::AlignCenter);
    // With the 60 px image, the 22 px side column and the margins, this fills the rest of the 320
    // px width.
    Label1->setFixedWidth(224);
    Label1->setTextFormat(Qt::PlainText);
    Label2 = new QLabel;
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont linkFont = tahoma(13);
    linkFont.setUnderline(true);
    Label2->setFont(linkFont);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    // Plain text keeps the product name and version from being read as rich text.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setCursor(Qt::PointingHandCursor);
    // A keyboard and a screen reader reach the link as well as the mouse does.
    Label2->setFocusPolicy(Qt::StrongFocus);
    middle->addWidget(Label1);
    middle->addWidget(Label2, 1);
    row->addLayout(middle, 1);

    Panel3 = new QFrame;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(22);
    auto *side = new QVBoxLayout(Panel3);
    side->setContentsMargins(0, 0, 0, 0);
    Button1 = new QToolButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 22);
    Button1->setIcon(AppIcon(QStringLiteral("close")));
    Button1->setAutoRaise(true);
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setAccessibleName(QStringLiteral("Close"));
    side->addWidget(Button1);
    side->addStretch(1);
    row->addWidget(Panel3);

    TimerStart = makeTimer(this, QStringLiteral("TimerStart"), 1);
    // A 1 ms single shot defers showing the window to the event loop, after construction has
    // finished.
    TimerStart->setSingleShot(true);
    TimerClose = makeTimer(this, QStringLiteral("TimerClose"), 1000);
    TimerLink = makeTimer(this, QStringLiteral("TimerLink"), 100);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
    connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);
    Label2->installEventFilter(this);
    // Label2 and Button1 are left out of the drag list, so pressing them never moves the window.
    m_drag = new WindowDrag(this, {Panel1, Image1, Label1, Panel3});

    FormCreate(productName, serverVersion);
}

void TNewVer::FormCreate(const QString &productName, const QString &serverVersion)
{
    Image1->setPixmap(AppIcon(QStringLiteral("app")).pixmap(QSize(48, 48)));
    resize(ClientSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Placed 5 px in from the top-right corner of the primary screen. For example, on a 1920
        // px wide screen at x 0, the left edge is 1920 − 320 − 5 = 1595 and the top is 5. Without
        // a primary screen, the window keeps its default position.
        move(area.left() + area.width() - ClientSize.width() - 5, area.top() + 5);
    }
    // Records where the window should end up, which TimerStartTimer and animate(true) use.
    m_placed = QRect(pos(), ClientSize);
    Label1->setText(LookupTranslation(QStringLiteral("UPDATE AVAILABLE")));
    Label2->setText(LookupTranslation(QStringLiteral("Click to download")) + QLatin1Char(' ') + productName +
                    QLatin1Char(' ') + serverVersion);
    Label2->setAccessibleName(Label2->text());
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

QString TNewVer::linkAddress() const
{
    // Falls back to the maker's home page when the server's address fails IsWebAddress.
    return IsWebAddress(m_downloadAddress) ? m_downloadAddress : Endpoints::MakerHomeUrl();
}

void TNewVer::animate(bool grow)
{
    // It grows into the place it was given and shrinks from wherever it was dragged.
    const QRect full = grow ? m_placed : QRect(pos(), ClientSize);
    const QRect point(full.center(), QSize(1, 1));
    // Any earlier animation is deleted first, so a grow and a shrink never run at once.
    delete m_animation;
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(100);
    m_animation->setStartValue(grow ? point : full);
    m_animation->setEndValue(grow ? full : point);
    if (!grow) {
        // Only the shrink closes the window, once its 100 ms animation ends.
        connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::close);
    }
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    TimerStart->stop();
    // Starting at 1×1 before show keeps the full-size window from flashing up first;
    // setMinimumSize(1, 1) allows this size.
    setGeometry(QRect(m_placed.center(), QSize(1, 1)));
    show();
    animate(true);
    if (m_mainWindow)
        m_mainWindow->activateWindow();
}

void TNewVer::TimerCloseTimer()
{
    --m_countdown;
    // The shrink starts when the count reaches zero. For example, a countdown of 10 closes the
    // pop-up after about ten seconds.
    if (m_countdown > 0)
        return;
    TimerClose->stop();
    animate(false);
}

void TNewVer::TimerLinkTimer()
{
    // Hover is found by polling the cursor position, not from enter or leave events. The link
    // shows Highlight while the cursor is over it and WindowText otherwise.
    const bool hovered = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette palette = Label2->palette();
    palette.setColor(QPalette::WindowText,
                     QApplication::palette().color(hovered ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(palette);
}

void TNewVer::Label2Click()
{
    // The page is opened before the pop-up closes itself.
    OpenWebPage(linkAddress());
    close();
}

void TNewVer::Button1Click()
{
    close();
}

bool TNewVer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label2) {
        // The link takes its own clicks, so pressing it never drags the window.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Label2Click();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                Label2Click();
                return true;
            }
        }
    }
    // Every other event, and every event for other objects, goes on to QWidget's filter.
    return QWidget::eventFilter(watched, event);
}
