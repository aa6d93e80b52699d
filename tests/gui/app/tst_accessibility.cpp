/*
 * Tests UnnamedControls on small hand-built windows, then checks the application window through
 * the keyboard and the accessibility interface. For each data row, a fresh window with a vertical
 * layout is handed to a Fixture, which adds controls and may choose the focus. The window is then
 * activated and the reported names are compared with the expected list. The remaining tests use a
 * TAppForm that init builds and cleanup destroys. They cover Ctrl+Tab across all tabs, the focus
 * on a tab with nothing to focus, and the show-key switch operated through its accessible action.
 */
#include "app/appform.h"
#include "app/pagebuilders.h"
#include "support/gui/accessibilitycheck.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {

// Fills a window with controls and returns the one to give the focus, if any.
using Fixture = std::function<QWidget *(QWidget *window)>;

QIcon someIcon()
{
    // Any non-null icon will do; it gives a button something to show without a caption.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkGray);
    return QIcon(pixmap);
}

template <typename T> T *added(QWidget *window, T *widget, const char *name)
{
    // The object name set here is what UnnamedControls reports, as in QPushButton 'help'.
    widget->setObjectName(QLatin1String(name));
    // The window must already have a layout; checkReportsWhatAScreenReaderCannotName creates one
    // before calling the fixture.
    window->layout()->addWidget(widget);
    return widget;
}

bool activate(QWidget *window)
{
    QApplication::setActiveWindow(window);
    // Gives false if the window does not become active within qWaitForWindowActive's wait, and
    // callers turn that into a failed test.
    return QTest::qWaitForWindowActive(window);
}

// The show-key switch as a screen reader finds it: the key box's checkable child.
QAccessibleInterface *switchOf(QLineEdit *keyBox)
{
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(keyBox);
    // The loop condition checks box first, so a widget with no accessible interface gives nullptr.
    for (int i = 0; box && i < box->childCount(); ++i) {
        // Only the first child with the CheckBox role is returned.
        if (box->child(i)->role() == QAccessible::CheckBox)
            return box->child(i);
    }
    return nullptr;
}

} // namespace

// Lets a Fixture be stored in a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(Fixture)

class AccessibilityTest : public QObject
{
    Q_OBJECT

private:
    // These folders are passed to OpenTestWindow as the program folder and the settings folder;
    // they live for the whole run and are shared by every test.
    QTemporaryDir m_exeFolder;
    QTemporaryDir m_configFolder;
    // The dictation tab finds no sound server here; its start-up failure box is answered.
    MessageBoxRecorder m_dictationBoxes;
    // Rebuilt for each test function by init and destroyed by cleanup, so no form state carries
    // from one test to the next.
    std::unique_ptr<TAppForm> m_form;

private Q_SLOTS:
    void init() { m_form = OpenTestWindow(m_exeFolder.path(), m_configFolder.path()); }
    void cleanup() { m_form.reset(); }

    // The check itself, on small windows: what it must report and what it must let pass.
    void checkReportsWhatAScreenReaderCannotName_data()
    {
        QTest::addColumn<Fixture>("fixture");
        // unnamed is the exact list UnnamedControls must return, in order; an empty list means the
        // window must pass.
        QTest::addColumn<QStringList>("unnamed");

        QTest::newRow("a caption names a button") << Fixture([](QWidget *window) -> QWidget * {
            added(window, new QPushButton(QStringLiteral("Load...")), "load");
            return nullptr;
        }) << QStringList{};
        // A tooltip alone does not count as a name, so an icon-only button with a tooltip is still
        // reported.
        QTest::newRow("a tooltip names nothing") << Fixture([](QWidget *window) -> QWidget * {
            auto *help = added(window, new QPushButton(someIcon(), QString()), "help");
            help->setToolTip(QStringLiteral("Help"));
            return nullptr;
        }) << QStringList{QStringLiteral("QPushButton 'help'")};
        // setBuddy makes the label's text the name of the box, so nothing is reported.
        QTest::newRow("a label's buddy names a box") << Fixture([](QWidget *window) -> QWidget * {
            auto *label = added(window, new QLabel(QStringLiteral("API Key:")), "label");
            label->setBuddy(added(window, new QLineEdit, "key"));
            return nullptr;
        }) << QStringList{};
        QTest::newRow("a box without a label") << Fixture([](QWidget *window) -> QWidget * {
            added(window, new QLineEdit, "key");
            return nullptr;
        }) << QStringList{QStringLiteral("QLineEdit 'key'")};
        // The box itself is named, yet the checkable icon action it adds is reported on its own,
        // as a child of the box.
        QTest::newRow("an unfocusable icon action of a named box")
            << Fixture([](QWidget *window) -> QWidget * {
                   auto *box = added(window, new QLineEdit, "key");
                   box->setAccessibleName(QStringLiteral("Key"));
                   box->addAction(someIcon(), QLineEdit::TrailingPosition)->setCheckable(true);
                   return nullptr;
               })
            << QStringList{QStringLiteral("QLineEditIconButton inside QLineEdit 'key'")};
        // None of these is reported: one is hidden, one is disabled, and a plain QWidget does not
        // take the focus by default.
        QTest::newRow("hidden, disabled or unfocusable, it meets no one")
            << Fixture([](QWidget *window) -> QWidget * {
                   added(window, new QLineEdit, "hidden")->setVisible(false);
                   added(window, new QLineEdit, "disabled")->setEnabled(false);
                   added(window, new QWidget, "area");
                   return nullptr;
               })
            << QStringList{};
        // Its tab bar is named by the current tab, but the tab widget itself still tells
        // assistive technology that it can take the focus.
        QTest::newRow("a tab widget that passes the focus on") << Fixture([](QWidget *window) -> QWidget * {
            // A tab widget with one page and the default focus handling is reported even though
            // its tab bar has a name.
            added(window, new QTabWidget, "pages")->addTab(new QWidget, QStringLiteral("Settings"));
            return nullptr;
        }) << QStringList{QStringLiteral("QTabWidget 'pages'")};
        QTest::newRow("a tab widget that leaves the focus to its tab bar")
            << Fixture([](QWidget *window) -> QWidget * {
                   // LeaveFocusToTabBar is applied and the tab bar, not the tab widget, is
                   // returned to take the focus.
                   auto *pages = added(window, new QTabWidget, "pages");
                   pages->addTab(new QWidget, QStringLiteral("Settings"));
                   LeaveFocusToTabBar(pages);
                   return pages->tabBar();
               })
            << QStringList{};
        // A plain QWidget is reported once it holds the focus, because the fixture returns it to
        // be focused.
        QTest::newRow("the widget holding the focus, whatever its policy")
            << Fixture([](QWidget *window) -> QWidget * { return added(window, new QWidget, "area"); })
            << QStringList{QStringLiteral("QWidget 'area'")};
    }

    void checkReportsWhatAScreenReaderCannotName()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QStringList, unnamed);
        // The window lives on the stack, so everything a fixture adds is destroyed at the end of
        // each row.
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        // The layout is made before the fixture runs because added() puts widgets into
        // window->layout().
        new QVBoxLayout(&window);
        QWidget *focus = fixture(&window);
        window.show();
        QVERIFY(activate(&window));
        // The focus is set only after activation, so that QApplication::focusWidget reports the
        // chosen widget.
        if (focus) {
            focus->setFocus();
            QCOMPARE(QApplication::focusWidget(), focus);
        }
        QCOMPARE(UnnamedControls(&window), unnamed);
    }

    // A keyboard user goes through the five tabs with Ctrl+Tab, the settings panels open.
    void everyControlIsNamedOnEveryTab()
    {
        QVERIFY(activate(m_form.get()));
        // Opening the settings panels first puts their controls into every page's check.
        m_form->Settings1Click();
        QTabWidget *tabs = m_form->PageControl2;
        // The walk starts in the first page's language list, on page 0.
        m_form->ComboBox1->setFocus();
        for (int page = 0; page < tabs->count(); ++page) {
            // Each Ctrl+Tab must move exactly one page on; after the last page it wraps to 0,
            // which is checked after the loop.
            QCOMPARE(tabs->currentIndex(), page);
            const QStringList unnamed = UnnamedControls(m_form.get());
            QVERIFY2(unnamed.isEmpty(), qPrintable(tabs->tabText(page) + QStringLiteral(": ") +
                                                   unnamed.join(QStringLiteral(", "))));
            // Leave from inside the page (a language list would take Ctrl+Tab as typing).
            if (const CloudTab *tab = m_form->cloudTab(page))
                tab->resultBox->setFocus();
            // The key goes to whatever holds the focus now, so the same step works on every page.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        }
        QCOMPARE(tabs->currentIndex(), 0);
    }

    void keyboardStaysOnTheTabBarOfAPageWithNothingToFocus()
    {
        QVERIFY(activate(m_form.get()));
        // The walk starts on the fourth tab so that the next Ctrl+Tab reaches the dictation page.
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDeepgram);
        m_form->MemoDeepgram->setFocus();
        QTest::keyClick(m_form->MemoDeepgram, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(m_form->activePage(), int(TAppForm::PageDictation));
        // The dictation page offers nothing to focus, so the focus stays on the tab bar instead of
        // leaving the tab widget.
        QCOMPARE(QApplication::focusWidget(), m_form->PageControl2->tabBar());
        // From the tab bar, Ctrl+Tab wraps to the first page, and the focus stays on the bar even
        // though that page has controls.
        QTest::keyClick(m_form->PageControl2->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(m_form->activePage(), int(TAppForm::PageIBM));
        QCOMPARE(QApplication::focusWidget(), m_form->PageControl2->tabBar());
        // A page with controls still takes the focus to its first one.
        m_form->Edit3->setFocus();
        // Edit3 sits on page 0, so its Ctrl+Tab must land on the next page's first control,
        // ComboBox2.
        QTest::keyClick(m_form->Edit3, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), m_form->ComboBox2);
    }

    void showKeySwitchIsNamedAndSaysItsState_data()
    {
        QTest::addColumn<QString>("box");
        // Each row names the key box of one cloud tab, and the same switch behaviour is expected
        // in all four.
        QTest::newRow("IBM") << "Edit2";
        QTest::newRow("Azure") << "Edit6";
        QTest::newRow("OpenAI") << "Edit9";
        QTest::newRow("Deepgram") << "Edit12";
    }

    // Operated the way a screen reader does: through the switch's own accessible action.
    void showKeySwitchIsNamedAndSaysItsState()
    {
        QFETCH(QString, box);
        auto *keyBox = NamedChild<QLineEdit>(m_form.get(), box);
        QVERIFY(keyBox);
        const QString key = QStringLiteral("sk-test-7f3a9c");
        keyBox->setText(key);
        // The switch is found only through the accessibility tree, the way a screen reader would
        // reach it.
        QAccessibleInterface *eye = switchOf(keyBox);
        QVERIFY(eye);
        QAccessibleInterface *boxAccessible = QAccessible::queryAccessibleInterface(keyBox);

        QCOMPARE(eye->text(QAccessible::Name), QStringLiteral("Show key"));
        QVERIFY(eye->state().checkable);
        QVERIFY(!eye->state().checked);
        QCOMPARE(eye->text(QAccessible::Description), QStringLiteral("The key is hidden"));
        // While the key is hidden, the box's accessible Value must not contain it, so a screen
        // reader cannot read it out.
        QVERIFY(!boxAccessible->text(QAccessible::Value).contains(key));
        QVERIFY(eye->actionInterface());

        // One toggle must change the echo mode, the checked state and the description together.
        eye->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(keyBox->echoMode(), QLineEdit::Normal);
        QVERIFY(eye->state().checked);
        QCOMPARE(eye->text(QAccessible::Description), QStringLiteral("The key is shown"));
        QCOMPARE(boxAccessible->text(QAccessible::Value), key);

        // A second toggle must bring back the hidden state in all three respects, so the switch
        // works both ways.
        eye->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(keyBox->echoMode(), QLineEdit::Password);
        QVERIFY(!eye->state().checked);
        QCOMPARE(eye->text(QAccessible::Description), QStringLiteral("The key is hidden"));
        QVERIFY(!boxAccessible->text(QAccessible::Value).contains(key));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
