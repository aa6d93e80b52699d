/*
 * Tests the update check driven from the main window, and the pop-up shown when a newer version is
 * reported. The window's check timer is stopped in init and ticked by hand through runCheck. The
 * first tick starts a checker, the test waits for it to finish, and a second tick collects the
 * answer, shows any notice box and the pop-up, and stops the timer. MakerFake serves the check
 * path, UrlRecorder catches link openings and MessageBoxRecorder catches boxes. Each test gets a
 * fresh settings folder, so stored choices never leak, and the pop-up's close and link-highlight
 * timers are also ticked by hand.
 */
#include "app/appform.h"
#include "maker/newversion.h"
#include "maker/updatecheck.h"
#include "support/gui/accessibilitycheck.h"
#include "support/gui/messageboxrecorder.h"
#include "support/makerfake.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QByteArray CheckPath = QByteArrayLiteral("/php/check2.php");
const QByteArray DownloadUrl = QByteArrayLiteral("https://www.kestrova.com/download/voxtrel-4.3.exe");

// Sends a mouse event straight to the widget with a chosen global position, so drags can be
// simulated without moving the real cursor. A move reports no acting button but the button still
// held; a release reports none held.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               const QPoint &global)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TestUpdatePopup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_exe;
    // A new folder for each test keeps the stored ShowUpdate value from carrying over.
    std::unique_ptr<QTemporaryDir> m_config;
    MakerFake m_fake;
    UrlRecorder m_urls;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<TAppForm> m_form;

    // The file where the window keeps its settings, so stored and store see the same values as the
    // window.
    QString registryFile() const { return m_config->filePath(QStringLiteral("KESTROVA/Voxtrel.conf")); }
    QString stored(const QString &name) const
    {
        // A temporary QSettings reads the file at call time, so each call sees the window's latest
        // write.
        return QSettings(registryFile(), QSettings::NativeFormat)
            .value(QStringLiteral("Settings/") + name)
            .toString();
    }
    void store(const QString &name, const QString &value)
    {
        // The temporary is destroyed at the end of the statement, and its destructor writes the
        // value out before the window reads it.
        QSettings(registryFile(), QSettings::NativeFormat)
            .setValue(QStringLiteral("Settings/") + name, value);
    }

    // The window's timer, tick by tick: the first starts the check, a later one collects it.
    void runCheck()
    {
        m_form->TimerCheckerTimer();
        QVERIFY(m_form->checker());
        // Up to 30 s, covering a failed HTTPS attempt followed by the plain-HTTP one, as in
        // failedCheckShowsNothing.
        QTRY_VERIFY_WITH_TIMEOUT(m_form->checker()->finished(), 30000);
        m_form->TimerCheckerTimer();
        // After collecting the answer the timer is off, so no second check runs.
        QVERIFY(!m_form->TimerChecker->isActive());
    }

    void waitForPopup()
    {
        TNewVer *popup = m_form->updatePopup();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        // The later checks on position and size assume the pop-up has reached its full 320x68.
        QTRY_COMPARE(popup->size(), QSize(320, 68)); // grown to its whole size
    }

private Q_SLOTS:
    void initTestCase()
    {
        // javascript is registered too, so opening such a link would be recorded and fail the
        // comparison instead of reaching the system.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("javascript"), &m_urls, "open");
    }

    void init()
    {
        m_urls.opened.clear();
        m_config = std::make_unique<QTemporaryDir>();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_fake.https().clearRequests();
        m_fake.http().clearRequests();
        m_form = std::make_unique<TAppForm>(
            AppLocations{QCoreApplication::applicationFilePath(), m_exe.path(), m_config->path()});
        // Driven by hand from here; the real timer would start the check one second after the window.
        m_form->TimerChecker->stop();
        // The window is pointed at the fake server after construction and before any tick.
        m_form->setMakerClientOptions(m_fake.clientOptions());
        // Before any check has finished, the notifications item is checked but disabled.
        QVERIFY(m_form->UpdateNotifications1->isChecked());
        QVERIFY(!m_form->UpdateNotifications1->isEnabled());
    }

    void cleanup()
    {
        m_form.reset();
        m_boxes.reset();
    }

    void newVersionPopsUpAtTheTopRight()
    {
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        runCheck();
        // Once a check has finished, the item can be used.
        QVERIFY(m_form->UpdateNotifications1->isEnabled());
        QVERIFY(m_form->UpdateNotifications1->isChecked());
        QCOMPARE(m_boxes->count(), 0);

        waitForPopup();
        TNewVer *popup = m_form->updatePopup();
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Top right with a 5-pixel margin: QRect::right is the width minus 1, so right() + 1 - 320
        // - 5 gives the pop-up's left edge.
        QCOMPARE(popup->pos(), QPoint(screen.right() + 1 - 320 - 5, screen.top() + 5));
        QCOMPARE(popup->Label1->text(), QStringLiteral("UPDATE AVAILABLE"));
        QCOMPARE(popup->Label2->text(), QStringLiteral("Click to download Voxtrel 4.3"));
        QCOMPARE(UnnamedControls(popup), QStringList());

        QTest::mouseClick(popup->Label2, Qt::LeftButton);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QString::fromLatin1(DownloadUrl))});
        QVERIFY(!popup->isVisible());
        QCOMPARE(m_form->updatePopup(), popup); // closing only hides it
    }

    // As at a real start: the window's own timer starts the check, then collects it a tick later.
    void theWindowsTimerRunsTheCheck()
    {
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        QCOMPARE(m_form->TimerChecker->interval(), 1000);
        m_form->TimerChecker->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_form->updatePopup() && m_form->updatePopup()->isVisible(), 20000);
        QVERIFY(!m_form->TimerChecker->isActive());
        QVERIFY(m_form->UpdateNotifications1->isEnabled());
        QCOMPARE(m_fake.requestsTo(CheckPath).size(), 1);
    }

    void importantNoticeComesFirstAsPlainText()
    {
        // The notice holds markup and a file link. It must be shown verbatim as plain text, in a
        // warning box titled IMPORTANT, before the pop-up appears.
        const QByteArray notice = "<b>Version 4.2 has a flaw.</b> <a href=\"file:///etc/passwd\">Read</a>";
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl, notice)));
        runCheck();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().title, QStringLiteral("IMPORTANT"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Warning);
        QCOMPARE(m_boxes->last().text, QString::fromLatin1(notice));
        waitForPopup();
    }

    void aMegabyteNoticeIsShortened()
    {
        // A notice of 1 << 20 = 1048576 bytes must reach the box cut to fewer than 3000
        // characters. Version 4.2 equals the running one, so no pop-up follows.
        m_fake.answerBoth(
            CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.2", DownloadUrl, QByteArray(1 << 20, 'x'))));
        runCheck();
        QCOMPARE(m_boxes->count(), 1);
        QVERIFY(m_boxes->last().text.size() < 3000);
        QVERIFY(!m_form->updatePopup()); // the same version: no pop-up
    }

    void linkOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("opened");
        // Only http and https addresses are opened. Empty, javascript: and file: addresses fall
        // back to the home page, and plain http is kept as given.
        QTest::newRow("no address") << QByteArray() << "http://www.kestrova.com/";
        QTest::newRow("script") << QByteArray("javascript:alert(1)") << "http://www.kestrova.com/";
        QTest::newRow("local file") << QByteArray("file:///etc/passwd") << "http://www.kestrova.com/";
        QTest::newRow("plain http") << QByteArray("http://mirror.kestrova.com/v.exe")
                                    << "http://mirror.kestrova.com/v.exe";
    }

    void linkOpensOnlyWebAddresses()
    {
        QFETCH(QByteArray, url);
        QFETCH(QString, opened);
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", url)));
        runCheck();
        waitForPopup();
        TNewVer *popup = m_form->updatePopup();
        QVERIFY(popup);
        popup->Label2Click();
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(opened)});
    }

    void notificationsSwitchedOff()
    {
        // Stored after the window was built and still honoured, so the setting is read when the
        // timer ticks; the check is skipped and no request reaches the server.
        store(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        runCheck();
        QCOMPARE(m_fake.requestsTo(CheckPath).size(), 0);
        QVERIFY(m_form->UpdateNotifications1->isEnabled());
        // The item shows the stored 0 and is enabled even though no check ran.
        QVERIFY(!m_form->UpdateNotifications1->isChecked());
        QVERIFY(!m_form->updatePopup());

        // Each trigger toggles the item and writes 1 or 0 at once.
        m_form->UpdateNotifications1->trigger();
        QVERIFY(m_form->UpdateNotifications1->isChecked());
        QCOMPARE(stored(QStringLiteral("ShowUpdate")), QStringLiteral("1"));
        m_form->UpdateNotifications1->trigger();
        QCOMPARE(stored(QStringLiteral("ShowUpdate")), QStringLiteral("0"));
    }

    void closesAfterElevenSeconds()
    {
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        runCheck();
        waitForPopup();
        TNewVer *popup = m_form->updatePopup();
        QVERIFY(popup);
        QCOMPARE(popup->TimerClose->interval(), 1000);
        // Stopped so that manual ticks give an exact countdown: ten ticks leave 1.
        popup->TimerClose->stop(); // ticked by hand
        for (int tick = 1; tick <= 10; ++tick)
            popup->TimerCloseTimer();
        QCOMPARE(popup->countdown(), 1);
        QVERIFY(popup->isVisible());
        // The eleventh tick starts shrinking rather than hiding at once, and the pop-up is
        // narrower than 320 when it is finally hidden.
        popup->TimerCloseTimer();
        QVERIFY(popup->isVisible()); // shrinking first
        QTRY_VERIFY(!popup->isVisible());
        QVERIFY(popup->width() < 320);
    }

    void draggedByItsIconButNotByItsLink()
    {
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        runCheck();
        waitForPopup();
        TNewVer *popup = m_form->updatePopup();
        QVERIFY(popup);
        const QPoint start = popup->pos();

        const QPoint grip = popup->Image1->mapToGlobal(QPoint(5, 5));
        // A left-button drag on the icon moves the pop-up by the pointer's offset, here (-30, 40).
        sendMouse(popup->Image1, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, grip);
        sendMouse(popup->Image1, QEvent::MouseMove, QPoint(5, 5), Qt::LeftButton, grip + QPoint(-30, 40));
        sendMouse(popup->Image1, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton,
                  grip + QPoint(-30, 40));
        QCOMPARE(popup->pos(), start + QPoint(-30, 40));

        const QPoint moved = popup->pos();
        // A right-button press and move on the title label leaves the pop-up where it is.
        sendMouse(popup->Label1, QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton, grip);
        sendMouse(popup->Label1, QEvent::MouseMove, QPoint(3, 3), Qt::RightButton, grip + QPoint(50, 0));
        QCOMPARE(popup->pos(), moved); // not with the right button

        const QPoint link = popup->Label2->mapToGlobal(QPoint(3, 3));
        // The link is not a grip: a left-button press and move on it must not shift the pop-up.
        QTest::mousePress(popup->Label2, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        sendMouse(popup->Label2, QEvent::MouseMove, QPoint(3, 3), Qt::LeftButton, link + QPoint(50, 0));
        QCOMPARE(popup->pos(), moved);
    }

    void linkTakesTheHighlightUnderTheCursor()
    {
        m_fake.answerBoth(CheckPath, MakerFake::ok(MakerFake::checkAnswer("4.3", DownloadUrl)));
        runCheck();
        waitForPopup();
        TNewVer *popup = m_form->updatePopup();
        QVERIFY(popup);
        // The link timer is checked against where the real cursor is, so the cursor is placed over
        // the link's centre and later 50 pixels above and left of the pop-up.
        QCursor::setPos(popup->Label2->mapToGlobal(popup->Label2->rect().center()));
        popup->TimerLinkTimer();
        QCOMPARE(popup->Label2->palette().color(QPalette::WindowText),
                 QApplication::palette().color(QPalette::Highlight));
        QCursor::setPos(popup->mapToGlobal(QPoint(-50, -50)));
        popup->TimerLinkTimer();
        QCOMPARE(popup->Label2->palette().color(QPalette::WindowText),
                 QApplication::palette().color(QPalette::WindowText));
    }

    void failedCheckShowsNothing()
    {
        // HTTPS drops the connection and plain HTTP answers 404, so both attempts fail; the two
        // recorded requests show that the fallback ran.
        FakeReply dropped;
        dropped.drop = FakeReply::Drop::BeforeReply;
        m_fake.answer(HttpsFake::Scheme::Https, CheckPath, dropped);
        m_fake.answer(HttpsFake::Scheme::Http, CheckPath, FakeReply::text(404, "gone"));
        runCheck();
        QCOMPARE(m_fake.requestsTo(CheckPath).size(), 2);
        QVERIFY(!m_form->updatePopup());
        // A failed check is silent: no box and no pop-up, and the item stays enabled and checked.
        QCOMPARE(m_boxes->count(), 0);
        QVERIFY(m_form->UpdateNotifications1->isEnabled());
        QVERIFY(m_form->UpdateNotifications1->isChecked());
    }
};

QTEST_MAIN(TestUpdatePopup)
#include "tst_updatepopup.moc"
