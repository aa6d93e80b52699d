/*
 * Implements the About box: a fixed-size black dialog with falling letters behind a panel that
 * holds the logo, the product name and version, an OK button, an Info menu and a home-page link. A
 * 50 ms timer takes cells from m_letters, paints them into the off-screen m_canvas and schedules a
 * repaint, and paintEvent copies the canvas to the window. Double-clicking the icon slides the
 * panel off to the right to uncover a hidden picture, and double-clicking that picture puts the
 * panel back. PopupMenuBelow and its replaceable clock, shared process-wide, stop the click that
 * closes a menu from reopening it at once.
 */
#include "maker/aboutbox.h"

#include "app/endpoints.h"
#include "app/icons.h"
#include "dialogs/messagedialog.h"
#include "dialogs/webpage.h"
#include "localisation/translation.h"
#include "maker/windowdrag.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>

namespace {

// The box never resizes from this, and the egg panel is centred against it.
constexpr QSize ClientSize(446, 374);
// A click on the same button within this many milliseconds after its menu closed is ignored.
constexpr int MenuReopenGuardMs = 100;

QFont fontOf(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QColor colourOf(const FallingLetters::Colour &colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

// A drawing from the resources at the label's size and the screen's scale.
QPixmap drawing(const QString &name, const QSize &size, qreal scale)
{
    // The image holds size times scale physical pixels, and its device pixel ratio lets the
    // painter work in label units. Example: a 344x105 label at scale 2 gives a 688x210 image.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return QPixmap::fromImage(image);
}

// The last menu that closed. QPointer turns null when the button or menu is destroyed, so a new
// object at the same address never matches a stale record.
struct MenuUse
{
    QPointer<QWidget> button;
    QPointer<QMenu> menu;
    qint64 closedAt = 0;
    bool known = false;
};

MenuUse &lastMenuUse()
{
    static MenuUse use;
    return use;
}

// Empty unless a test installs one through SetPopupMenuClock.
std::function<qint64()> &menuClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 menuNow()
{
    if (menuClock())
        return menuClock()();
    // Started on first use; only differences between readings matter.
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

void setLink(QLabel *label, const QString &address)
{
    label->setText(address);
    label->setToolTip(address);
    label->setAccessibleName(address);
}

} // namespace

void SetPopupMenuClock(std::function<qint64()> clock)
{
    menuClock() = std::move(clock);
}

void PopupMenuBelow(QWidget *button, QMenu *menu)
{
    MenuUse &last = lastMenuUse();
    // A click on the button while its menu is open first hides the menu, which records the time,
    // and then reaches the button. Example: the menu closed at 1000 ms and the click comes at 1050
    // ms, so 50 < 100 and the click is swallowed. The record is cleared so that the next click
    // opens the menu.
    if (last.known && last.button == button && last.menu == menu &&
        menuNow() - last.closedAt < MenuReopenGuardMs) {
        last = MenuUse();
        return;
    }
    // Remembered when it closes, whichever way; one connection per showing.
    auto *once = new QObject(menu);
    QObject::connect(menu, &QMenu::aboutToHide, once, [button, menu, once] {
        lastMenuUse() = MenuUse{button, menu, menuNow(), true};
        once->deleteLater();
    });
    // Opens at the button's bottom-left corner in screen coordinates; popup returns without
    // waiting for the menu.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

TAboutBox::TAboutBox(const AppIdentity &identity, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_identity(identity)
{
    setObjectName(QStringLiteral("AboutBox"));
    setFont(fontOf(QStringLiteral("Tahoma"), 11));
    setFixedSize(ClientSize);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    // paintEvent covers the whole client area itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Behind the panel, and uncovered when the panel slides away.
    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->setFixedSize(324, 220);
    PanelEgg->setVisible(false);
    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    ImageEgg->setGeometry(2, 3, 320, 214);
    ImageEgg->setScaledContents(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(48, 42, 350, 291);
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(black);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 3, 344, 105);
    Image2->setScaledContents(true);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setStyleSheet(QStringLiteral("QFrame#Bevel1 { border: 1px solid #606060; }"));
    Bevel1->setGeometry(9, 122, 34, 34);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFont(fontOf(QStringLiteral("Tahoma"), 16));

    const QString buttonStyle = QStringLiteral(
        "QPushButton { color: white; background: #202020; border: 1px solid #707070; padding: 0 10px; }"
        "QPushButton:hover { background: #303030; }"
        "QPushButton:focus { border: 1px solid #32cd32; }"
        "QPushButton:pressed { background: #101010; }");
    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 224, 122, 33);
    BitBtn1->setFont(fontOf(QStringLiteral("Tahoma"), 16));
    BitBtn1->setStyleSheet(buttonStyle);
    BitBtn2 = new QPushButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 224, 122, 33);
    BitBtn2->setFont(fontOf(QStringLiteral("Tahoma"), 16));
    BitBtn2->setStyleSheet(buttonStyle);
    BitBtn2->setIcon(AppIcon(QStringLiteral("arrow")));
    BitBtn2->setLayoutDirection(Qt::RightToLeft); // the arrow on the caption's right

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    // Sits in the panel's bottom 22 pixels, 18 pixels tall.
    Label5->setGeometry(0, 291 - 22, 350, 18);
    Label5->setAlignment(Qt::AlignCenter);
    Label5->setTextFormat(Qt::PlainText);
    QFont linkFont = fontOf(QStringLiteral("MS Sans Serif"), 11);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette lime = Label5->palette();
    lime.setColor(QPalette::WindowText, QColor(0x32, 0xcd, 0x32));
    Label5->setPalette(lime);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setFocusPolicy(Qt::StrongFocus);
    // The address itself is the link's caption, tooltip and accessible name.
    setLink(Label5, Endpoints::MakerHomeUrl());

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Credits1 = PopupMenu1->addAction(QString());
    Credits1->setObjectName(QStringLiteral("Credits1"));
    Howtouninstall1 = PopupMenu1->addAction(QString());
    Howtouninstall1->setObjectName(QStringLiteral("Howtouninstall1"));
    LicensePrivacyPolicy1 = PopupMenu1->addAction(QString());
    LicensePrivacyPolicy1->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    // Each tick moves the panel 5 pixels in TimerEggTimer.
    TimerEgg->setInterval(5);

    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);
    connect(Credits1, &QAction::triggered, this, &TAboutBox::Credits1Click);
    connect(Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    connect(LicensePrivacyPolicy1, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);
    // These are plain QLabels, so double clicks and link activation reach the dialog through
    // eventFilter.
    for (QWidget *watched :
         {static_cast<QWidget *>(Image1), static_cast<QWidget *>(ImageEgg), static_cast<QWidget *>(Label5)})
        watched->installEventFilter(this);
    m_drag = new WindowDrag(this, {Panel1, Image1, Image2, Label2, ImageEgg});

    FormCreate();
}

void TAboutBox::FormCreate()
{
    // Starts the timer and sizes the canvas before the captions are set.
    startFallingLetters();
    // "%s" in the translated title is replaced with the product name.
    setWindowTitle(
        LookupTranslation(QStringLiteral("About %s")).replace(QStringLiteral("%s"), m_identity.productName));
    Label2->setText(m_identity.productName + QLatin1Char(' ') + m_identity.versionText);
    BitBtn1->setText(LookupTranslation(QStringLiteral("OK")));
    BitBtn2->setText(LookupTranslation(QStringLiteral("Info")));
    Credits1->setText(LookupTranslation(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(LookupTranslation(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(LookupTranslation(QStringLiteral("License...")));
    HighDPIImageYukle();
    // Centred in the fixed client size: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
    // The panel is raised so that it covers the egg panel until it slides away.
    Panel1->raise();
    BitBtn1->setFocus();
}

void TAboutBox::HighDPIImageYukle()
{
    const qreal scale = devicePixelRatioF();
    // Each picture is produced at the current screen scale, so HighDPIImageYukle is called again
    // when the screen changes.
    Image1->setPixmap(AppIcon(QStringLiteral("app")).pixmap(QSize(32, 32), scale));
    Image2->setPixmap(drawing(QStringLiteral("logo"), Image2->size(), scale));
    ImageEgg->setPixmap(drawing(QStringLiteral("egg"), ImageEgg->size(), scale));
}

void TAboutBox::startFallingLetters()
{
    m_letters.restartTicks();
    m_letterFont = fontOf(QStringLiteral("DejaVu Sans Mono"), FallingLetters::CharHeight);
    resetCanvas();
    tmTimer->setInterval(50);
    tmTimer->start();
}

void TAboutBox::resetCanvas()
{
    // Takes the larger of frame and client size in each dimension, so the canvas always covers the
    // client area.
    const QSize outer = frameGeometry().size().expandedTo(size());
    m_canvas = QImage(outer, QImage::Format_RGB32);
    m_canvas.fill(Qt::black);
    // The letters get the same size as the canvas, so the cells they return fall on it.
    m_letters.reset(outer.width(), outer.height());
    update();
}

void TAboutBox::tmTimerTimer()
{
    QPainter painter(&m_canvas);
    painter.setFont(m_letterFont);
    // Each returned cell's box is cleared to black first, so a cell with a null letter ends up
    // blank.
    for (const FallingLetters::Cell &cell : m_letters.step()) {
        const QRect box(cell.x, cell.y, FallingLetters::CharWidth, FallingLetters::CharHeight);
        painter.fillRect(box, Qt::black);
        if (!cell.letter.isNull()) {
            painter.setPen(colourOf(cell.colour));
            painter.drawText(box, Qt::AlignCenter, QString(cell.letter));
        }
    }
    painter.end();
    // Only schedules paintEvent; nothing reaches the screen until then.
    update();
}

void TAboutBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Any part of the canvas beyond the client area is clipped.
    painter.drawImage(0, 0, m_canvas);
}

void TAboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A resize starts the canvas and the letters afresh, losing what had been drawn.
    resetCanvas();
}

void TAboutBox::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Moving to a screen with another scale re-renders the pictures at that scale.
    if (event->type() == QEvent::ScreenChangeInternal)
        HighDPIImageYukle();
}

void TAboutBox::hideEvent(QHideEvent *event)
{
    // Nothing runs on behind a closed box.
    tmTimer->stop();
    // The slide stops wherever the panel is; only another double click on the egg picture
    // recentres it.
    TimerEgg->stop();
    QDialog::hideEvent(event);
}

void TAboutBox::Image1DblClick()
{
    // A double click during the slide is ignored.
    if (TimerEgg->isActive())
        return;
    PanelEgg->setVisible(true);
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer()
{
    // Example: from x = 48 the panel needs 80 ticks to reach x = 448, past the width of 446, which
    // is about 400 ms at the nominal 5 ms interval.
    Panel1->move(Panel1->x() + 5, Panel1->y());
    if (Panel1->x() > width())
        TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick()
{
    // The picture can only be dismissed after the slide has finished.
    if (TimerEgg->isActive())
        return;
    PanelEgg->setVisible(false);
    // Recentring gives (446 - 350) / 2 = 48, the panel's original x.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::BitBtn1Click()
{
    // hideEvent then stops both timers.
    close();
}

void TAboutBox::BitBtn2Click()
{
    PopupMenuBelow(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click()
{
    OpenWebPage(Endpoints::MakerHomeUrl());
}

void TAboutBox::Credits1Click()
{
    OpenWebPage(Endpoints::CreditsUrl());
}

void TAboutBox::Howtouninstall1Click()
{
    OpenWebPage(Endpoints::UninstallHelpUrl());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString path = ShippedFilePath(m_identity.executableFolder, QStringLiteral("license.txt"));
    // Only an existing regular file is opened; otherwise an error box is shown.
    if (QFileInfo(path).isFile()) {
        // The user's own viewer for text files.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        return;
    }
    ShowMessageBox(LookupTranslation(QStringLiteral("File not found!")),
                   LookupTranslation(QStringLiteral("License")), DialogKind::Error);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Double clicks are acted on but not consumed, so they still go on to the base filter.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Image1)
            Image1DblClick();
        else if (watched == ImageEgg)
            ImageEggDblClick();
    } else if (watched == Label5) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Label5Click();
            // Consumed, so the label does nothing further with the event.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                Label5Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
