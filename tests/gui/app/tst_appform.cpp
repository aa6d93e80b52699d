/*
 * Checks the application window against its expected look and behaviour: title, size, menus, tool
 * buttons, the five tabs and their controls, and what clicks, drops, keys and menu commands do.
 * init builds a fresh TAppForm through OpenTestWindow for each test and cleanup destroys it, so no
 * state carries over. Pages the form asks to open reach UrlRecorder through the URL handlers set
 * in initTestCase. FileDialogRecorder cancels file dialogs, and MessageBoxRecorder answers the
 * dictation tab's start-up box. Helper members find controls by object name and gather their
 * states for comparison.
 */
#include "app/appform.h"
#include "support/gui/filedialogrecorder.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

// Receives the pages the application asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Filled in the order the application asks; init clears it before each test.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices::setUrlHandler calls this by its name "open", so it has to be a slot.
    void open(const QUrl &url) { opened.append(url); }
};

class AppFormTest : public QObject
{
    Q_OBJECT

private:
    // windowHasItsIdentityAndSize expects the form's data folder to be this path with a trailing
    // slash.
    QTemporaryDir m_exeFolder;
    QTemporaryDir m_configFolder;
    // The dictation tab finds no sound server here; its start-up failure box is answered.
    MessageBoxRecorder m_dictationBoxes;
    std::unique_ptr<TAppForm> m_form;
    UrlRecorder m_urls;
    FileDialogRecorder m_dialogs; // Load asks for a file: cancelled here

    // Finds a control of the current form by object name through NamedChild.
    template <typename T> T *child(const QString &name) const { return NamedChild<T>(m_form.get(), name); }

    QStringList visibleToolButtons() const
    {
        QStringList visible;
        // Checks ToolButton1 to ToolButton6 in name order, so the result lists the visible ones in
        // that order.
        for (int i = 1; i <= 6; ++i) {
            const QString name = QStringLiteral("ToolButton%1").arg(i);
            if (child<QToolButton>(name)->isVisible())
                visible.append(name);
        }
        return visible;
    }

    QStringList menuItems(const QString &menuName) const
    {
        QStringList items;
        for (QAction *action : child<QMenu>(menuName)->actions())
            items.append(action->objectName());
        return items;
    }

    void drop(const QList<QUrl> &urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPointF centre = m_form->rect().center();
        // The drop is sent only if the form accepts the drag-enter, because QVERIFY returns from
        // this helper on failure.
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &enter);
        QVERIFY(enter.isAccepted());
        // The drop lands at the window's centre with a copy action, as a drag from a file manager
        // would.
        QDropEvent dropEvent(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &dropEvent);
    }

    QStringList audioFileBoxTexts() const
    {
        QStringList texts;
        // These are the audio file boxes of the four cloud tabs, in tab order.
        for (const char *name : {"Edit3", "Edit4", "Edit7", "Edit10"})
            texts.append(child<QLineEdit>(QLatin1String(name))->text());
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both schemes go to the recorder, so no browser opens during the tests and every request
        // can be counted.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    }

    void cleanupTestCase()
    {
        // The handlers are removed again so they do not point at this object after the tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init()
    {
        m_urls.opened.clear();
        m_form = OpenTestWindow(m_exeFolder.path(), m_configFolder.path());
    }

    void cleanup() { m_form.reset(); }

    void windowHasItsIdentityAndSize()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("KESTROVA - Voxtrel"));
        QCOMPARE(m_form->objectName(), QStringLiteral("AppForm"));
        QCOMPARE(m_form->identity().versionText, QStringLiteral("4.2"));
        // The data folder is the program folder given to OpenTestWindow with a trailing slash
        // added.
        QCOMPARE(m_form->identity().dataFolder, m_exeFolder.path() + QLatin1Char('/'));
        QCOMPARE(m_form->width(), 823);
        // The menu bar's height is subtracted, so 493 is the height below it.
        QCOMPARE(m_form->height() - m_form->menuBar()->height(), 493);
        QCOMPARE(m_form->PageControl2->currentIndex(), 0);
    }

    void menusHoldTheirItemsInOrder()
    {
        QStringList titles;
        for (QAction *menu : m_form->menuBar()->actions())
            titles.append(menu->text());
        // Menu titles are compared with their & mnemonic markers included.
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Conversion"),
                                      QStringLiteral("&Options"), QStringLiteral("&Help")}));
        // Items are compared by object name in menu order, so adding, removing or moving any
        // action, N1 included, fails this test.
        QCOMPARE(menuItems(QStringLiteral("File1")),
                 (QStringList{QStringLiteral("Load1"), QStringLiteral("Save1"), QStringLiteral("N1"),
                              QStringLiteral("Exit1")}));
        QCOMPARE(menuItems(QStringLiteral("T1")),
                 (QStringList{QStringLiteral("Settings1"), QStringLiteral("N2"), QStringLiteral("Record1"),
                              QStringLiteral("Translate1")}));
        QCOMPARE(menuItems(QStringLiteral("Options1")),
                 QStringList{QStringLiteral("ConvertVideotoAudioBeforeUploading1")});
        QCOMPARE(menuItems(QStringLiteral("Help1")),
                 (QStringList{QStringLiteral("Help2"), QStringLiteral("N3"),
                              QStringLiteral("UpdateNotifications1"),
                              QStringLiteral("UpdateNotificationsBar"), QStringLiteral("Language1"),
                              QStringLiteral("SendFeedback1"), QStringLiteral("About1")}));
    }

    void menuCommandsHaveCaptionsAndStates_data()
    {
        // Each row gives the object name, the caption with any & markers, and the checked, enabled
        // and visible states expected at start-up.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::newRow("Load1") << "Load1"
                               << "Load Audio File..." << false << true << true;
        QTest::newRow("Save1") << "Save1"
                               << "Save Text File..." << false << true << true;
        QTest::newRow("Exit1") << "Exit1"
                               << "Exit" << false << true << true;
        QTest::newRow("Settings1") << "Settings1"
                                   << "Settings" << false << true << true;
        QTest::newRow("Record1") << "Record1"
                                 << "Record" << false << true << true;
        QTest::newRow("Translate1") << "Translate1"
                                    << "Convert" << false << true << true;
        // The video option is the one item that starts ticked and enabled.
        QTest::newRow("video option") << "ConvertVideotoAudioBeforeUploading1"
                                      << "Convert Video to Audio Before Uploading" << true << true << true;
        QTest::newRow("Help2") << "Help2"
                               << "Online Help" << false << true << true;
        // Update Notifications starts ticked but disabled.
        QTest::newRow("UpdateNotifications1") << "UpdateNotifications1"
                                              << "Update Notifications" << true << false << true;
        QTest::newRow("Language1") << "Language1"
                                   << "Language..." << false << true << true;
        QTest::newRow("SendFeedback1") << "SendFeedback1"
                                       << "Send &Feedback..." << false << true << true;
        QTest::newRow("About1") << "About1"
                                << "&About..." << false << true << true;
    }

    void menuCommandsHaveCaptionsAndStates()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        // The action is found among the form's children by object name, not through its menu.
        auto *action = child<QAction>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->isChecked(), checked);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->isVisible(), visible);
    }

    void toolButtonsHaveCaptionsAndHints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("visible");
        QTest::newRow("1") << "ToolButton1"
                           << "Load"
                           << "Load Audio File" << true;
        QTest::newRow("2") << "ToolButton2"
                           << "Save"
                           << "Save Text File" << true;
        QTest::newRow("3") << "ToolButton3"
                           << "Settings"
                           << "Settings" << true;
        QTest::newRow("4") << "ToolButton4"
                           << "Record"
                           << "Record" << true;
        QTest::newRow("5") << "ToolButton5"
                           << "Convert"
                           << "Convert" << true;
        // Stop is the only tool button hidden at start-up.
        QTest::newRow("6") << "ToolButton6"
                           << "Stop"
                           << "Stop" << false;
    }

    void toolButtonsHaveCaptionsAndHints()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, visible);
        auto *button = child<QToolButton>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->isVisible(), visible);
        // Every tool button must have an icon and the fixed size of 71 by 84.
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->size(), QSize(71, 84));
    }

    void tabsHaveTheirPagesAndCaptions()
    {
        // Object names and captions are listed by index; the dictation page, TabSheet3, comes last
        // at index 4.
        const QStringList pages{QStringLiteral("TabSheet2"), QStringLiteral("TabSheet4"),
                                QStringLiteral("TabSheet6"), QStringLiteral("TabSheet7"),
                                QStringLiteral("TabSheet3")};
        const QStringList captions{QStringLiteral("IBM Cloud API"), QStringLiteral("Microsoft Azure API"),
                                   QStringLiteral("OpenAI API"), QStringLiteral("Deepgram API"),
                                   QStringLiteral("Continuous Dictation")};
        QTabWidget *tabs = m_form->PageControl2;
        QCOMPARE(tabs->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
            QCOMPARE(tabs->tabText(i), captions[i]);
            QVERIFY(!tabs->tabIcon(i).isNull());
        }
        // isVisibleTo judges visibility relative to the dictation page, so it holds even when that
        // page is not the current one.
        QVERIFY(!child<QWidget>(QStringLiteral("Panel9"))->isVisibleTo(tabs->widget(4)));
        QVERIFY(child<QWidget>(QStringLiteral("Panel6"))->isVisibleTo(tabs->widget(4)));
        QCOMPARE(child<QGroupBox>(QStringLiteral("GroupBox1"))->title(), QStringLiteral(" VU Meter "));
        QCOMPARE(child<QProgressBar>(QStringLiteral("VUMeter"))->maximum(), 100);
        QVERIFY(child<QListWidget>(QStringLiteral("lstHypotheses")));
        QVERIFY(child<QPlainTextEdit>(QStringLiteral("MemoDictation")));
    }

    void cloudTabsHaveTheirControls_data()
    {
        // Each row gives the page index, nine control names, the credentials title, the how-to
        // caption, and the second label and default; a tab without a second box gives empty
        // strings for those.
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("howTo");
        QTest::addColumn<QString>("secondLabel");
        QTest::addColumn<QString>("secondDefault");
        // names: list, audio box, Load, help, panel, how-to, key, second box, result box
        QTest::newRow("IBM") << 0 << QStringList{"ComboBox1", "Edit3", "Button5", "Button11", "Panel7",
                                                 "Button4",   "Edit2", "Edit1",   "MemoIBM"}
                             << "IBM Cloud Credentials (Speech to Text)"
                             << "How to get API Key and API URL"
                             << "API URL:"
                             << "https://api.eu-gb.speech-to-text.watson.cloud.ibm.com/speech-to-text/api";
        QTest::newRow("Azure") << 1 << QStringList{"ComboBox2", "Edit4", "Button6", "Button3",  "Panel14",
                                                   "Button7",   "Edit6", "Edit5",   "MemoAzure"}
                               << "Microsoft Azure Credentials (Cognitive Services - Speech service)"
                               << "How to get API Key and API Region"
                               << "API Region:"
                               << "eastus";
        QTest::newRow("OpenAI") << 2 << QStringList{"ComboBox3", "Edit7", "Button9", "Button8",   "Panel20",
                                                    "Button10",  "Edit9", "Edit8",   "MemoOpenAI"}
                                << "OpenAI API Credentials (Whisper)"
                                << "How to get API Key"
                                << "API Temperature:"
                                << "0.1";
        QTest::newRow("Deepgram") << 3
                                  << QStringList{"ComboBox4", "Edit10", "Button13", "Button12",    "Panel26",
                                                 "Button14",  "Edit12", "",         "MemoDeepgram"}
                                  << "Deepgram API Credentials"
                                  << "How to get API Key"
                                  << ""
                                  << "";
    }

    void cloudTabsHaveTheirControls()
    {
        QFETCH(int, page);
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QFETCH(QString, howTo);
        QFETCH(QString, secondLabel);
        QFETCH(QString, secondDefault);

        QWidget *sheet = m_form->PageControl2->widget(page);
        auto inPage = [&](const QString &name) -> QWidget * {
            // An empty name stands for a control the page lacks and gives nullptr without a
            // search.
            return name.isEmpty() ? nullptr : sheet->findChild<QWidget *>(name);
        };
        for (const QString &name : names) {
            if (!name.isEmpty())
                QVERIFY2(inPage(name), qPrintable(name));
        }
        QVERIFY(qobject_cast<QComboBox *>(inPage(names[0])));
        QCOMPARE(qobject_cast<QPushButton *>(inPage(names[2]))->text(), QStringLiteral("Load..."));
        // The help button must be icon-only, named by its tooltip, at 26 by 24.
        auto *help = qobject_cast<QPushButton *>(inPage(names[3]));
        QVERIFY(help->text().isEmpty());
        QCOMPARE(help->toolTip(), QStringLiteral("Help"));
        QCOMPARE(help->size(), QSize(26, 24));
        // The settings panel starts hidden until Settings1Click opens it.
        QVERIFY(!inPage(names[4])->isVisible());
        QCOMPARE(qobject_cast<QPushButton *>(inPage(names[5]))->text(), howTo);
        // The key box must hide what is typed from the start.
        QCOMPARE(qobject_cast<QLineEdit *>(inPage(names[6]))->echoMode(), QLineEdit::Password);
        if (!names[7].isEmpty())
            QCOMPARE(qobject_cast<QLineEdit *>(inPage(names[7]))->text(), secondDefault);

        QStringList labels;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            labels.append(label->text());
        QVERIFY(labels.contains(title));
        QVERIFY(labels.contains(QStringLiteral("Language:")));
        QVERIFY(labels.contains(QStringLiteral("Audio File:")));
        QVERIFY(labels.contains(QStringLiteral("API Key:")));
        if (!secondLabel.isEmpty())
            QVERIFY(labels.contains(secondLabel));
        // Exactly four labels are expected, or five with a second box, so a stray label also
        // fails.
        QCOMPARE(labels.size(), secondLabel.isEmpty() ? 4 : 5);
        // Only page 2 has a check box.
        QCOMPARE(sheet->findChildren<QCheckBox *>().size(), page == 2 ? 1 : 0);
    }

    void languageListsHoldTheirItemsAndDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("current");
        // count is the number of entries in the list, and current is the entry chosen at start-up.
        QTest::newRow("IBM") << "ComboBox1" << 69 << "en-US_Multimedia";
        QTest::newRow("Azure") << "ComboBox2" << 140 << "en-US English (United States)";
        QTest::newRow("OpenAI") << "ComboBox3" << 101 << "English [en]";
        QTest::newRow("Deepgram") << "ComboBox4" << 30 << "English (United States) [en-US]";
    }

    void languageListsHoldTheirItemsAndDefaults()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, current);
        auto *list = child<QComboBox>(name);
        QCOMPARE(list->count(), count);
        QCOMPARE(list->currentText(), current);
        // The list is not editable, so the user can only pick one of its entries.
        QVERIFY(!list->isEditable());
    }

    void toolbarFollowsTheTab()
    {
        const QStringList all{QStringLiteral("ToolButton1"), QStringLiteral("ToolButton2"),
                              QStringLiteral("ToolButton3"), QStringLiteral("ToolButton4"),
                              QStringLiteral("ToolButton5")};
        // Index 4 is the dictation page, where only ToolButton2 stays visible.
        m_form->PageControl2->setCurrentIndex(4);
        QCOMPARE(visibleToolButtons(), QStringList{QStringLiteral("ToolButton2")});
        for (int page : {1, 2, 3, 0}) {
            // Each cloud tab is reached straight from the dictation page, so the four hidden
            // buttons must come back every time.
            m_form->PageControl2->setCurrentIndex(4);
            m_form->PageControl2->setCurrentIndex(page);
            QCOMPARE(visibleToolButtons(), all);
        }
        // A visible Stop is hidden again by a change of tab.
        m_form->ToolButton6->setVisible(true);
        // Stop now shows and Convert is hidden; the next change of tab must bring back the five
        // buttons and hide Stop.
        m_form->ToolButton5->setVisible(false);
        m_form->PageControl2->setCurrentIndex(2);
        QCOMPARE(visibleToolButtons(), all);
    }

    void settingsShowsAndHidesAllFourPanels()
    {
        const QStringList panels{QStringLiteral("Panel7"), QStringLiteral("Panel14"),
                                 QStringLiteral("Panel20"), QStringLiteral("Panel26")};
        auto shown = [&] {
            int count = 0;
            for (const QString &name : panels)
                count += child<QWidget>(name)->isHidden() ? 0 : 1; // three sit on pages not shown
            return count;
        };
        QCOMPARE(shown(), 0);
        // Settings1Click, ToolButton3 and the Settings1 action all toggle the same four panels and
        // the tick, each checked in turn.
        m_form->Settings1Click();
        QVERIFY(m_form->Settings1->isChecked());
        QCOMPARE(shown(), 4);
        QTest::mouseClick(m_form->ToolButton3, Qt::LeftButton);
        QVERIFY(!m_form->Settings1->isChecked());
        QCOMPARE(shown(), 0);
        m_form->Settings1->trigger(); // the menu item itself
        QCOMPARE(shown(), 4);
    }

    void videoOptionFlipsItsTick()
    {
        QAction *option = m_form->ConvertVideotoAudioBeforeUploading1;
        // The option starts ticked, so the first trigger clears the tick and the second sets it
        // again.
        option->trigger();
        QVERIFY(!option->isChecked());
        option->trigger();
        QVERIFY(option->isChecked());
    }

    void disabledCommandMakesItsButtonsInert()
    {
        MessageBoxRecorder boxes; // Convert on the IBM tab asks for the missing credentials
        QSignalSpy converts(m_form->Translate1, &QAction::triggered);
        // With Translate1 disabled, a click on ToolButton5 must not trigger it, so the button
        // follows its action's enabled state.
        m_form->Translate1->setEnabled(false);
        QTest::mouseClick(m_form->ToolButton5, Qt::LeftButton);
        QCOMPARE(converts.count(), 0);
        m_form->Translate1->setEnabled(true);
        QTest::mouseClick(m_form->ToolButton5, Qt::LeftButton);
        QCOMPARE(converts.count(), 1);
    }

    void buttonsRunTheirMenuCommands()
    {
        QSignalSpy loads(m_form->Load1, &QAction::triggered);
        // The four Load buttons plus ToolButton1 all trigger Load1, which gives five triggers and
        // five cancelled dialogs.
        for (const char *name : {"Button5", "Button6", "Button9", "Button13"})
            child<QPushButton>(QLatin1String(name))->click();
        QTest::mouseClick(m_form->ToolButton1, Qt::LeftButton);
        QCOMPARE(loads.count(), 5);
        QCOMPARE(m_dialogs.count(), 5);

        QSignalSpy feedback(m_form->SendFeedback1, &QAction::triggered);
        QSignalSpy about(m_form->About1, &QAction::triggered);
        // Button1 and Button2 must trigger the feedback and about actions, while Panel1 stays
        // hidden.
        child<QPushButton>(QStringLiteral("Button1"))->click();
        child<QPushButton>(QStringLiteral("Button2"))->click();
        QCOMPARE(feedback.count(), 1);
        QCOMPARE(about.count(), 1);
        QVERIFY(!child<QWidget>(QStringLiteral("Panel1"))->isVisible());
    }

    void dropOfThreeFilesLeavesTheLastInEveryBox()
    {
        // When three files are dropped at once, every box keeps only the last one, with its space
        // intact.
        drop({QUrl::fromLocalFile(QStringLiteral("/media/one.mp3")),
              QUrl::fromLocalFile(QStringLiteral("/media/two.wav")),
              QUrl::fromLocalFile(QStringLiteral("/media/three talk.mp4"))});
        const QString last = QStringLiteral("/media/three talk.mp4");
        QCOMPARE(audioFileBoxTexts(), (QStringList{last, last, last, last}));
    }

    void droppedLongPathIsKeptWhole()
    {
        // The path is 7 + 300 + 4 = 311 characters, so any cut at 255 would change it.
        const QString longPath =
            QStringLiteral("/media/") + QString(300, QLatin1Char('a')) + QStringLiteral(".wav");
        QVERIFY(longPath.size() > 255);
        drop({QUrl::fromLocalFile(longPath)});
        QCOMPARE(audioFileBoxTexts(), (QStringList{longPath, longPath, longPath, longPath}));
    }

    void f1OpensOnlineHelpFromAnywhere()
    {
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // F1 is pressed in a line edit, a text box and a list, so the shortcut must not depend on
        // which widget has the focus.
        for (QWidget *focus :
             std::initializer_list<QWidget *>{m_form->Edit3, m_form->MemoIBM, m_form->ComboBox1}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_F1);
        }
        // Each press must open the help page exactly once: three presses, three pages.
        QCOMPARE(m_urls.opened.size(), 3);
        for (const QUrl &url : m_urls.opened)
            QCOMPARE(url.toString(), QStringLiteral("http://www.kestrova.com/help/voxtrel/"));
    }

    void helpAndHowToButtonsOpenTheHowToPage()
    {
        // The four help buttons and the four how-to buttons all open the same page, eight requests
        // in all.
        for (const char *name :
             {"Button11", "Button3", "Button8", "Button12", "Button4", "Button7", "Button10", "Button14"})
            child<QPushButton>(QLatin1String(name))->click();
        QCOMPARE(m_urls.opened.size(), 8);
        for (const QUrl &url : m_urls.opened)
            QCOMPARE(url.toString(), QStringLiteral("https://www.kestrova.com/blog/how-to-use-voxtrel/"));
    }

    void statusTextGoesToPanelZero()
    {
        m_form->setStatusText(QStringLiteral("Please wait..."));
        QCOMPARE(m_form->statusText(), QStringLiteral("Please wait..."));
        // The status panel is found by the object name StatusPanel0 inside the status bar.
        auto *panel = m_form->StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->text(), QStringLiteral("Please wait..."));
    }

    void hiddenLogHoldsItsFirstLine()
    {
        QVERIFY(!m_form->MemoCMD->isVisible());
        // The hidden log starts with its own object name as its text.
        QCOMPARE(m_form->MemoCMD->toPlainText(), QStringLiteral("MemoCMD"));
    }

    void keyBoxRevealsTheKeyOnRequest()
    {
        auto *reveal = child<QAction>(QStringLiteral("Edit9Reveal"));
        QVERIFY(reveal);
        // Each trigger of the reveal action flips Edit9 between Normal and Password.
        reveal->trigger();
        QCOMPARE(m_form->Edit9->echoMode(), QLineEdit::Normal);
        reveal->trigger();
        QCOMPARE(m_form->Edit9->echoMode(), QLineEdit::Password);
    }

    void everyControlHasAnAccessibleName()
    {
        m_form->Settings1Click();
        const QList<QWidget *> widgets = m_form->findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *widget : widgets) {
            // Only these control types count; every other widget is skipped.
            const bool isControl =
                qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget) ||
                qobject_cast<QAbstractButton *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
                qobject_cast<QListWidget *>(widget) || qobject_cast<QProgressBar *>(widget);
            // Widgets without an object name, and internal ones whose names start with qt_, are
            // skipped.
            if (!isControl || widget->objectName().isEmpty() ||
                widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(widget->objectName()));
            ++checked;
        }
        // Requiring more than 40 checked controls guards against the search quietly finding too
        // few.
        QVERIFY(checked > 40);
        // The key box takes its name from its label's text, colon included.
        QCOMPARE(QAccessible::queryAccessibleInterface(m_form->Edit9)->text(QAccessible::Name),
                 QStringLiteral("API Key:"));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_form->MemoOpenAI)->text(QAccessible::Name),
                 QStringLiteral("OpenAI Whisper transcript"));
    }

    void tabOrderFollowsTheLayout_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        const QStringList toolbar{"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "ToolButton5"};
        // Each row gives the Tab stops from ToolButton1: the five tool buttons, the page's tab
        // bar, the page's controls, then the Settings tab bar and the settings controls.
        QTest::newRow("IBM")
            << 0 << toolbar + QStringList{"IBM Cloud API tab", "ComboBox1", "Button11", "Edit3", "Button5",
                                          "Settings tab",      "Button4",   "Edit2",    "Edit1", "MemoIBM"};
        QTest::newRow("Azure") << 1
                               << toolbar + QStringList{"Microsoft Azure API tab",
                                                        "ComboBox2",
                                                        "Button3",
                                                        "Edit4",
                                                        "Button6",
                                                        "Settings tab",
                                                        "Button7",
                                                        "Edit6",
                                                        "Edit5",
                                                        "MemoAzure"};
        // This page alone has CheckBox1, which comes right after its tab bar.
        QTest::newRow("OpenAI") << 2 << toolbar + QStringList{"OpenAI API tab", "CheckBox1", "ComboBox3",
                                                              "Button8",        "Edit7",     "Button9",
                                                              "Settings tab",   "Button10",  "Edit9",
                                                              "Edit8",          "MemoOpenAI"};
        // This tab has no second box, so it has one stop fewer after the key box.
        QTest::newRow("Deepgram") << 3
                                  << toolbar + QStringList{"Deepgram API tab", "ComboBox4", "Button12",
                                                           "Edit10",           "Button13",  "Settings tab",
                                                           "Button14",         "Edit12",    "MemoDeepgram"};
    }

    // Every stop of the Tab key with the settings panels open, nothing skipped and nothing extra.
    void tabOrderFollowsTheLayout()
    {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->Settings1Click();
        m_form->PageControl2->setCurrentIndex(page);
        // A tab bar is named by its current tab's text plus " tab", which tells the page tab bar
        // and the Settings tab bar apart.
        const auto stopName = [](QWidget *widget) {
            auto *tabs = qobject_cast<QTabBar *>(widget);
            return tabs ? tabs->tabText(tabs->currentIndex()) + QStringLiteral(" tab") : widget->objectName();
        };
        m_form->ToolButton1->setFocus();
        // Exactly as many stops are collected as expected, so an extra or missing stop shows up as
        // a mismatch rather than an endless loop.
        QStringList stops{stopName(QApplication::focusWidget())};
        while (stops.size() < order.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.append(stopName(QApplication::focusWidget()));
        }
        QCOMPARE(stops, order);
        // The result box keeps Tab for its text; Shift+Tab still leads out of it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // From the last stop, Shift+Tab must land on the stop before it.
        QCOMPARE(stopName(QApplication::focusWidget()), order[order.size() - 2]);
    }

    void exitClosesTheWindow()
    {
        m_form->Exit1->trigger();
        // Exit1 must hide the window.
        QVERIFY(!m_form->isVisible());
    }
};

QTEST_MAIN(AppFormTest)
#include "tst_appform.moc"
