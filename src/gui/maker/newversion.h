#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class WindowDrag;

// The pop-up that tells of another version: it grows out at the top right of the screen, links
// to the download page and shrinks away after eleven seconds. Closing only hides it.
class TNewVer : public QWidget
{
    Q_OBJECT

public:
    // `mainWindow` gets the focus back once the pop-up shows, and owns it.
    TNewVer(const QString &productName, const QString &serverVersion, const QString &downloadAddress,
            QWidget *mainWindow);

    static constexpr int StartCountdown = 11;
    qint64 countdown() const { return m_countdown; }
    // The address the link opens: the download address when it is a web address, else the home page.
    QString linkAddress() const;

    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Panel3 = nullptr;
    QToolButton *Button1 = nullptr;
    QTimer *TimerStart = nullptr;
    QTimer *TimerClose = nullptr;
    QTimer *TimerLink = nullptr;

public Q_SLOTS:
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QString &productName, const QString &serverVersion);
    // Grows from or shrinks to the window's centre in 100 ms.
    void animate(bool grow);

    QWidget *m_mainWindow;
    QString m_downloadAddress;
    qint64 m_countdown = StartCountdown;
    QRect m_placed;
    QPropertyAnimation *m_animation = nullptr;
    WindowDrag *m_drag = nullptr;
};
