/*
 * Drives the about box through Qt Test, with link openings diverted to a recorder and message
 * boxes captured, so nothing leaves the process. Each test gets a freshly shown box from init and
 * loses it in cleanup. The pop-up menu clock is replaced by a counter that the tests advance by
 * hand, so the Info button's reopen guard can be checked without waiting. The checks cover layout
 * and texts, caption translation, the falling-letter animation drawn on a canvas, the hidden
 * slide-in panel, links, the licence file beside the executable, closing keys, dragging, and
 * opening from the main window.
 */
#include "app/appform.h"
#include "localisation/translation.h"
#include "maker/aboutbox.h"
#include "support/gui/accessibilitycheck.h"
#include "support/gui/messageboxrecorder.h"
#include "support/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Collects every URL handed to QDesktopServices for the schemes registered in initTestCase, in
// call order, so tests compare the exact list instead of launching a browser or viewer.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TestAboutBox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_exe;
    // Registered as the URL handler for the whole run; init clears its list before each test.
    UrlRecorder m_urls;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // Rebuilt by init for every test, so a shown hidden panel, a moved window or an open menu
    // never carries over.
    std::unique_ptr<TAboutBox> m_box;
    // Milliseconds returned by the pop-up menu clock. Only the tests move it, so the gap between a
    // menu closing and the next click is exact, for example 40 ms in the Info menu test.
    qint64 m_now = 10000;

    AppIdentity identity() const
    {
        AppIdentity id;
        id.companyName = QStringLiteral("KESTROVA");
        id.productName = QStringLiteral("Voxtrel");
        id.versionText = QStringLiteral("4.2");
        id.executableFolder = m_exe.path();
        return id;
    }

    // Samples every second row and column, a quarter of the canvas, and counts the pixels that are
    // not black; any positive count shows that letters were drawn.
    int litPixels() const
    {
        int lit = 0;
        const QImage &canvas = m_box->canvas();
        for (int y = 0; y < canvas.height(); y += 2)
            for (int x = 0; x < canvas.width(); x += 2)
                lit += canvas.pixel(x, y) != qRgb(0, 0, 0);
        return lit;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QDesktopServices keeps the handler object, so m_urls must outlive every test; as a
        // member of the test object it does.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "open");
        // The lambda captures this and reads m_now on each call, so later changes to m_now are
        // seen without registering again.
        SetPopupMenuClock([this] { return m_now; });
    }

    void init()
    {
        // An empty language name and an empty entry list restore the built-in English texts before
        // the box is built, because the box takes its texts when it is constructed.
        SetLoadedLanguage({}, {});
        m_urls.opened.clear();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_box = std::make_unique<TAboutBox>(identity());
        m_box->show();
        // The later checks on geometry and grabbed pixels need the window mapped, not just shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    }

    void cleanup()
    {
        m_box.reset();
        m_boxes.reset();
        SetLoadedLanguage({}, {});
        // Removes the licence written by licenceOpensInTheTextViewer, so missingLicence finds no
        // file whatever order the tests run in; removing an absent file just returns false.
        QFile::remove(QDir(m_exe.path()).filePath(QStringLiteral("license.txt")));
    }

    void layoutAndTexts()
    {
        QCOMPARE(m_box->windowTitle(), QStringLiteral("About Voxtrel"));
        QCOMPARE(m_box->size(), QSize(446, 374));
        QCOMPARE(m_box->Panel1->geometry(), QRect(48, 42, 350, 291));
        QCOMPARE(m_box->Label2->text(), QStringLiteral("Voxtrel 4.2"));
        QCOMPARE(m_box->BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(m_box->BitBtn2->text(), QStringLiteral("Info"));
        QCOMPARE(m_box->Credits1->text(), QStringLiteral("Acknowledgements..."));
        QCOMPARE(m_box->Howtouninstall1->text(), QStringLiteral("How to uninstall..."));
        QCOMPARE(m_box->LicensePrivacyPolicy1->text(), QStringLiteral("License..."));
        // The hidden panel is centred in the box: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77.
        QCOMPARE(m_box->PanelEgg->geometry(), QRect((446 - 324) / 2, (374 - 220) / 2, 324, 220));
        QVERIFY(!m_box->PanelEgg->isVisible());
        QVERIFY(!m_box->Image2->pixmap().isNull());
        // UnnamedControls must return an empty list for the box and everything in it.
        QCOMPARE(UnnamedControls(m_box.get()), QStringList());
    }

    void captionIsTranslated()
    {
        // Language entries have the form {English}translation, and %s carries the product name
        // into the translated title.
        SetLoadedLanguage(QStringLiteral("Deutsch.lang.txt"), {QStringLiteral("{About %s}\u00dcber %s")});
        // A second box is built because the caption is read at construction, and m_box was made
        // before this language was loaded.
        TAboutBox box(identity());
        QCOMPARE(box.windowTitle(), QStringLiteral("\u00dcber Voxtrel"));
    }

    void lettersFall()
    {
        QCOMPARE(m_box->tmTimer->interval(), 50);
        QVERIFY(m_box->tmTimer->isActive());
        // Two drops per column of the letter matrix. At least 446 / 8 = 55 columns means the
        // columns are at most about 8 pixels wide across the window.
        QCOMPARE(m_box->letters().drops().size(), 2 * m_box->letters().matrixWidth());
        QVERIFY(m_box->letters().matrixWidth() >= 446 / 8);
        // QTRY keeps the event loop running, so the 50 ms timer can advance the animation at least
        // five ticks.
        QTRY_VERIFY(m_box->letters().tick() >= 5);
        QVERIFY(litPixels() > 0);
        // the window shows what was drawn
        const QImage shown = m_box->grab(QRect(0, 0, 40, 40)).toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is converted to RGB32 and the canvas piece is scaled to the grab's size, so a
        // high-DPI grab with more pixels than the logical 40x40 still compares equal.
        QCOMPARE(shown, m_box->canvas().copy(0, 0, 40, 40).scaled(shown.size()));

        m_box->close();
        // Closing must stop the timer, so the animation does not keep ticking behind a hidden box.
        QVERIFY(!m_box->tmTimer->isActive());
    }

    void hiddenPictureSlidesIn()
    {
        // A double click on the first picture starts the slide: the hidden panel appears and a 5
        // ms timer moves Panel1.
        QTest::mouseDClick(m_box->Image1, Qt::LeftButton);
        QVERIFY(m_box->PanelEgg->isVisible());
        QVERIFY(m_box->TimerEgg->isActive());
        QCOMPARE(m_box->TimerEgg->interval(), 5);
        // A second double click during the slide must neither restart nor reverse it.
        m_box->ImageEggDblClick(); // ignored while sliding
        QVERIFY(m_box->PanelEgg->isVisible());
        QTRY_VERIFY(!m_box->TimerEgg->isActive());
        // When the slide ends, Panel1 lies past the right edge of the box and keeps its y of 42.
        QVERIFY(m_box->Panel1->x() > m_box->width());
        QCOMPARE(m_box->Panel1->y(), 42);

        QTest::mouseDClick(m_box->ImageEgg, Qt::LeftButton);
        QVERIFY(!m_box->PanelEgg->isVisible());
        // Double-clicking the hidden picture hides its panel and puts Panel1 back at its designed
        // place.
        QCOMPARE(m_box->Panel1->pos(), QPoint(48, 42));
    }

    void links()
    {
        QTest::mouseClick(m_box->Label5, Qt::LeftButton);
        m_box->Credits1->trigger();
        m_box->Howtouninstall1->trigger();
        QCOMPARE(
            m_urls.opened,
            (QList<QUrl>{
                QUrl(QStringLiteral("http://www.kestrova.com/")),
                QUrl(QStringLiteral("https://www.kestrova.com/blog/credits-and-acknowledgements/")),
                QUrl(QStringLiteral("http://www.kestrova.com/blog/how-to-uninstall-kestrova-software/"))}));
        QCOMPARE(m_box->Label5->toolTip(), QStringLiteral("http://www.kestrova.com/"));
    }

    void licenceOpensInTheTextViewer()
    {
        const QString licence = QDir(m_exe.path()).filePath(QStringLiteral("license.txt"));
        QVERIFY(WriteFileBytes(licence, "Licence text\n"));
        // The licence is looked up as license.txt in the executable folder and opened through the
        // desktop as a local file URL, with no box raised.
        m_box->LicensePrivacyPolicy1->trigger();
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl::fromLocalFile(licence)});
        QCOMPARE(m_boxes->count(), 0);
    }

    void missingLicence()
    {
        // cleanup removed any licence file, so the action finds none and reports an error instead
        // of opening a URL.
        m_box->LicensePrivacyPolicy1->trigger();
        QVERIFY(m_urls.opened.isEmpty());
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("File not found!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("License"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
    }

    void infoMenuIsNotReopenedByTheClickThatClosesIt()
    {
        QTest::mouseClick(m_box->BitBtn2, Qt::LeftButton);
        QTRY_VERIFY(m_box->PopupMenu1->isVisible());
        // The menu is placed at the button's bottom-left corner, in global coordinates.
        QCOMPARE(m_box->PopupMenu1->pos(), m_box->BitBtn2->mapToGlobal(QPoint(0, m_box->BitBtn2->height())));

        m_box->PopupMenu1->hide(); // the click on Info closes the menu first...
        // A click 40 ms after the menu closed counts as the click that closed it, so the menu must
        // stay shut. Ten ms later, 50 ms after the close, the click counts as a new one and opens
        // the menu.
        m_now += 40;
        m_box->BitBtn2Click(); // ...and then reaches the button
        QVERIFY(!m_box->PopupMenu1->isVisible());
        m_now += 10;
        m_box->BitBtn2Click(); // a later click opens it again
        QTRY_VERIFY(m_box->PopupMenu1->isVisible());

        m_box->PopupMenu1->hide();
        // A click 150 ms after the last close reopens the menu as well.
        m_now += 150;
        m_box->BitBtn2Click(); // long after it closed
        QTRY_VERIFY(m_box->PopupMenu1->isVisible());
        m_box->PopupMenu1->hide();
    }

    void escapeOrOkCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("OK") << false;
        QTest::newRow("Escape") << true;
    }

    void escapeOrOkCloses()
    {
        QFETCH(bool, escape);
        // Escape goes to the focused Info button rather than to the box. Either way the box must
        // be hidden at once, without an event loop turn.
        if (escape)
            QTest::keyClick(m_box->BitBtn2, Qt::Key_Escape);
        else
            QTest::mouseClick(m_box->BitBtn1, Qt::LeftButton);
        QVERIFY(!m_box->isVisible());
    }

    void draggedByItsPanel()
    {
        const QPoint start = m_box->pos();
        QTest::mousePress(m_box->Panel1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
        // The move event is built by hand so that it carries the held left button; its global
        // position is 25 pixels right of and 15 pixels above the press.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 200),
                         QPointF(m_box->Panel1->mapToGlobal(QPoint(100, 200)) + QPoint(25, -15)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_box->Panel1, &move);
        QTest::mouseRelease(m_box->Panel1, Qt::LeftButton);
        // The window moves by the pointer's offset, not to the local position.
        QCOMPARE(m_box->pos(), start + QPoint(25, -15));
    }

    void theMainWindowOpensAFreshBox()
    {
        QTemporaryDir config;
        TAppForm window(AppLocations{QCoreApplication::applicationFilePath(), m_exe.path(), config.path()});
        // The update-check timer is stopped, so the main window makes no network check during this
        // test.
        window.TimerChecker->stop();
        window.About1->trigger();
        // The QPointer turns null when the box is deleted, and the last check relies on this.
        QPointer<TAboutBox> opened = window.findChild<TAboutBox *>(QStringLiteral("AboutBox"));
        QVERIFY(opened);
        QCOMPARE(opened->windowModality(), Qt::ApplicationModal);
        QCOMPARE(opened->Label2->text(),
                 window.identity().productName + QLatin1Char(' ') + window.identity().versionText);
        opened->close();
        // QTRY spins the event loop, so a deferred deletion of the closed box can run.
        QTRY_VERIFY(!opened); // gone once closed
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
