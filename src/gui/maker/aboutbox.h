#pragma once

#include "app/identity.h"
#include "maker/fallingletters.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class WindowDrag;

// Shows `menu` just below `button`. The click that closes the menu (on its own button, within
// 100 ms of the menu closing) does not open it again.
void PopupMenuBelow(QWidget *button, QMenu *menu);
// The millisecond clock of that rule; tests set their own. An empty function restores the real one.
void SetPopupMenuClock(std::function<qint64()> clock);

// The about box: logo, name and version, the maker's links, letters falling behind it all,
// and a picture that the icon's double click slides into view.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(const AppIdentity &identity, QWidget *parent = nullptr);

    const FallingLetters &letters() const { return m_letters; }
    // What the falling letters have drawn so far.
    const QImage &canvas() const { return m_canvas; }

    QFrame *Panel1 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label5 = nullptr;
    QFrame *PanelEgg = nullptr;
    QLabel *ImageEgg = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Credits1 = nullptr;
    QAction *Howtouninstall1 = nullptr;
    QAction *LicensePrivacyPolicy1 = nullptr;
    QTimer *tmTimer = nullptr;
    QTimer *TimerEgg = nullptr;

public Q_SLOTS:
    void tmTimerTimer();
    void TimerEggTimer();
    void Image1DblClick();
    void ImageEggDblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();
    void HighDPIImageYukle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void startFallingLetters();
    // A black canvas of the window's outer size and a fresh set of drops.
    void resetCanvas();

    AppIdentity m_identity;
    FallingLetters m_letters;
    QImage m_canvas;
    QFont m_letterFont;
    WindowDrag *m_drag = nullptr;
};
