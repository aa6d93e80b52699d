/*
 * Exercises the language chooser against a fresh temporary executable folder per test, where
 * language files are written into Languages and where settings.ini and start.sh land. Each test
 * opens the main window as the application starts, then the chooser on it; helpers read the combo
 * box, select entries by text and read back the saved language. Desktop link opens are routed to
 * UrlRecorder and detached starts to a recorder whose answer m_startSucceeds controls, so a
 * confirmed restart is checked through the saved setting, the written script and the recorded
 * command line without launching anything.
 */
#include "app/settingkeys.h"
#include "app/settingsstore.h"
#include "localisation/flags.h"
#include "localisation/languagefiles.h"
#include "localisation/translateform.h"
#include "localisation/translation.h"
#include "platform/inifile.h"
#include "platform/restartscript.h"
#include "support/gui/accessibilitycheck.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/readonlyfolder.h"
#include "support/testfiles.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Receives the pages the application asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Filled in call order; init empties it before each test.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TranslateFormTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so init can swap in a new empty folder for each test, deleting the previous
    // one.
    std::unique_ptr<QTemporaryDir> m_exe;
    QTemporaryDir m_config;
    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<TTranslateForm> m_chooser;
    UrlRecorder m_urls;
    QList<QStringList> m_started; // program, arguments..., working folder
    // What the recording starter reports back; tests set it false to make a restart fail to
    // launch.
    bool m_startSucceeds = true;

    QString languages() const { return QDir(m_exe->path()).filePath(QStringLiteral("Languages")); }
    // settings.ini and start.sh are read from here, beside the executable rather than in m_config.
    QString dataFile(const QString &name) const { return QDir(m_exe->path()).filePath(name); }

    void writeLanguage(const QString &name, const QByteArray &content)
    {
        QVERIFY(QDir().mkpath(languages()));
        QVERIFY(WriteFileBytes(QDir(languages()).filePath(name), content));
    }

    // The main window, started as the application starts, and its chooser opened on it.
    void openChooser()
    {
        m_form = OpenTestWindow(m_exe->path(), m_config.path());
        m_chooser = std::make_unique<TTranslateForm>(m_form.get());
        m_chooser->show();
        // Waiting for exposure lets the later mouse clicks reach the chooser's widgets.
        QVERIFY(QTest::qWaitForWindowExposed(m_chooser.get()));
    }

    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < m_chooser->ComboBox1->count(); ++i)
            texts.append(m_chooser->ComboBox1->itemText(i));
        return texts;
    }

    void select(const QString &language)
    {
        const int index = m_chooser->ComboBox1->findText(language);
        // Prints the language name when no entry matches, instead of going on to set index -1.
        QVERIFY2(index >= 0, qPrintable(language));
        m_chooser->ComboBox1->setCurrentIndex(index);
    }

    QString rememberedLanguage() const
    {
        // Tests expect an empty string here when no language was saved.
        return IniFile(dataFile(QStringLiteral("settings.ini")))
            .readString(SettingsSection, LanguageSettingKey);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QDesktopServices then calls m_urls.open, found by slot name, for each https link instead
        // of starting a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        // Each start is recorded as one list of program, arguments and working folder, and
        // answered with m_startSucceeds.
        SetDetachedStarter(
            [this](const QString &program, const QStringList &arguments, const QString &folder) {
                m_started.append(QStringList{program} + arguments + QStringList{folder});
                return m_startSucceeds;
            });
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        SetDetachedStarter({});
    }

    void init()
    {
        m_exe = std::make_unique<QTemporaryDir>();
        m_started.clear();
        m_startSucceeds = true;
        m_urls.opened.clear();
    }

    void cleanup()
    {
        m_chooser.reset();
        m_form.reset();
    }

    void listIsSortedWithAFlagForEachLanguage()
    {
        for (const char *name : {"Turkish", "Albanian", "Arabic", "ChineseSimplified", "Catalan"})
            writeLanguage(QLatin1String(name) + LanguageFileSuffix, "{OK}x\n");
        writeLanguage(QStringLiteral("Xlang.txt"), "{OK}x\n");
        openChooser();

        // English is present though no file exists for it, and Xlang.txt shows as an empty name
        // that sorts first.
        QCOMPARE(items(), (QStringList{"", "Albanian", "Arabic", "Catalan", "ChineseSimplified", "English",
                                       "Turkish"}));
        QStringList images;
        for (int i = 0; i < m_chooser->ComboBox1->count(); ++i) {
            images.append(m_chooser->ComboBox1->itemData(i, TTranslateForm::ImageNameRole).toString());
            QVERIFY(!m_chooser->ComboBox1->itemIcon(i).isNull());
        }
        // Image names follow list order: languages with a known code get it, English gets "flag",
        // and names without one, like Catalan and the empty entry, get "xx".
        QCOMPARE(images, (QStringList{"xx", "al", "sa", "xx", "cn", "flag", "tr"}));
        QCOMPARE(m_chooser->ComboBox1->currentText(), QStringLiteral("English"));
        // The default translator text, shown while English is selected.
        QCOMPARE(m_chooser->RichEdit1->toPlainText(), QStringLiteral("Kestrova"));
    }

    void flagsComeFromTheSystemsFlagSet()
    {
        QVERIFY2(!FlagFolder().isEmpty(), "the famfamfam flag set is not installed");
        // Icons are compared as images rendered at one size, so the flag chosen by name must match
        // the file's pixels.
        const auto image = [](const QIcon &icon) { return icon.pixmap(QSize(16, 11)).toImage(); };
        const QString folder = FlagFolder();
        QCOMPARE(image(FlagPicture(FlagImageName(QStringLiteral("German")))),
                 image(QIcon(QDir(folder).filePath(QStringLiteral("de.png")))));
        // The flag set's "vi" is the US Virgin Islands; Vietnam's flag is "vn".
        QCOMPARE(image(FlagPicture(FlagImageName(QStringLiteral("Vietnamese")))),
                 image(QIcon(QDir(folder).filePath(QStringLiteral("vn.png")))));
        const QImage english = image(FlagPicture(QStringLiteral("flag")));
        const QImage unknown = image(FlagPicture(QStringLiteral("xx")));
        QVERIFY(!english.isNull() && !unknown.isNull());
        // The fallback picture for "xx" must be a different image from English's.
        QVERIFY(english != unknown);
        QCOMPARE(FlagImageName(QStringLiteral("german")), QStringLiteral("xx")); // exact text only
    }

    void withoutLanguageFilesOkAsksNothing()
    {
        openChooser();
        QCOMPARE(items(), QStringList{"English"});
        QCOMPARE(m_chooser->RichEdit1->toPlainText(), QStringLiteral("Kestrova"));
        MessageBoxRecorder boxes;
        // With the loaded language still selected, OK accepts and closes without a question or a
        // restart.
        QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m_chooser->result(), int(QDialog::Accepted));
        QVERIFY(!m_chooser->isVisible());
        QVERIFY(m_started.isEmpty());
    }

    void translatorBox_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: a file whose reads fail
        QTest::addColumn<QString>("shown");
        // Translator names are split at commas, trimmed and shown one per line; CRLF line endings
        // are accepted.
        QTest::newRow("names split at commas and trimmed")
            << QByteArray("{OK}Tamam\r\n{INFO:Translated By}first, second ,third\r\n")
            << "first\nsecond\nthird";
        // With no translator entry the lookup returns the key text itself.
        QTest::newRow("no translator line") << QByteArray("{OK}Tamam\n") << "INFO:Translated By";
        QTest::newRow("empty translator line") << QByteArray("{INFO:Translated By}\n") << "";
        QTest::newRow("unreadable file") << QByteArray() << "";
    }

    void translatorBox()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        if (content.isNull()) {
            QVERIFY(QDir().mkpath(languages()));
            // The link makes Test appear in the list while reading the file from its start fails.
            QVERIFY(
                QFile::link(QStringLiteral("/proc/self/mem"), QDir(languages()).filePath("Test.lang.txt")));
        } else {
            writeLanguage(QStringLiteral("Test.lang.txt"), content);
        }
        openChooser();
        select(QStringLiteral("Test"));
        QCOMPARE(m_chooser->RichEdit1->toPlainText(), shown);
        // Going back to English restores the default text, so the box is refilled on every change.
        select(QStringLiteral("English"));
        QCOMPARE(m_chooser->RichEdit1->toPlainText(), QStringLiteral("Kestrova"));
    }

    void opensOnTheLoadedLanguageInItsWords()
    {
        writeLanguage(QStringLiteral("Turkish.lang.txt"),
                      "{INFO:Translated By}Ayşe\n{Language}Dil\n"
                      "{User Interface Language:}Arayüz dili:\n"
                      "{Translated by:}Çeviren:\n{OK}Tamam\n{Cancel}İptal\n"
                      "{Contribute to Translation}Çeviriye katkıda bulunun\n");
        writeLanguage(QStringLiteral("German.lang.txt"), "{OK}Gut\n");
        // The setting names Turkish as the loaded language, so the window starts in Turkish before
        // the chooser opens.
        QVERIFY(WriteFileBytes(dataFile(QStringLiteral("settings.ini")),
                               "[Settings]\r\nLanguage=Turkish.lang.txt\r\n"));
        openChooser();

        // Each chooser caption comes from the loaded Turkish file, not from the selected entry.
        QCOMPARE(m_chooser->windowTitle(), QStringLiteral("Dil"));
        QCOMPARE(m_chooser->Label1->text(), QStringLiteral("Arayüz dili:"));
        QCOMPARE(m_chooser->Label2->text(), QStringLiteral("Çeviren:"));
        QCOMPARE(m_chooser->BitBtn1->text(), QStringLiteral("Tamam"));
        QCOMPARE(m_chooser->BitBtn2->text(), QStringLiteral("İptal"));
        QCOMPARE(m_chooser->Label3->text(), QStringLiteral("Çeviriye katkıda bulunun"));
        QCOMPARE(m_chooser->ComboBox1->currentText(), QStringLiteral("Turkish"));
        QCOMPARE(m_chooser->RichEdit1->toPlainText(), QStringLiteral("Ayşe"));

        // Back on the language it opened with, OK only closes.
        MessageBoxRecorder boxes;
        select(QStringLiteral("German"));
        select(QStringLiteral("English"));
        // The comparison is against the language loaded at start, not the last selection, so
        // passing through German and English and back needs no restart.
        select(QStringLiteral("Turkish"));
        QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m_chooser->result(), int(QDialog::Accepted));
        QVERIFY(m_started.isEmpty());
    }

    void opensOnALoadedFileWithoutAName()
    {
        writeLanguage(QStringLiteral("Xlang.txt"), "{INFO:Translated By}X\n");
        // The setting names a file without a language name, so the chooser selects the empty entry
        // and still shows that file's translator.
        QVERIFY(
            WriteFileBytes(dataFile(QStringLiteral("settings.ini")), "[Settings]\r\nLanguage=Xlang.txt\r\n"));
        openChooser();
        QCOMPARE(m_chooser->ComboBox1->currentText(), QString());
        QCOMPARE(m_chooser->RichEdit1->toPlainText(), QStringLiteral("X"));
    }

    void answeringNoKeepsTheChooserOpen()
    {
        writeLanguage(QStringLiteral("French.lang.txt"), "{OK}D'accord\n");
        openChooser();
        select(QStringLiteral("French"));
        MessageBoxRecorder boxes;
        boxes.setNextAnswer(ResultNo);
        QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);

        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Restart Application?"));
        QCOMPARE(boxes.last().title, QStringLiteral("Confirmation"));
        QCOMPARE(boxes.last().kind, DialogKind::Confirmation);
        QCOMPARE(boxes.last().buttons, (DialogButtons{DialogButton::Yes, DialogButton::No}));
        // The question is asked in the loaded language, English, not in the newly chosen French.
        QCOMPARE(boxes.last().captions, (QStringList{"Yes", "No"}));
        QVERIFY(m_chooser->isVisible());
        QCOMPARE(m_chooser->ComboBox1->currentText(), QStringLiteral("French"));
        QVERIFY(m_started.isEmpty());
        // Declining writes no restart script and saves no language.
        QVERIFY(!QFile::exists(dataFile(QStringLiteral("start.sh"))));
        QCOMPARE(rememberedLanguage(), QString());
    }

    void yesRemembersTheChoiceAndRestarts()
    {
        writeLanguage(QStringLiteral("French.lang.txt"), "{Yes}Oui\n");
        openChooser();
        select(QStringLiteral("French"));
        MessageBoxRecorder boxes;
        boxes.setNextAnswer(ResultYes);
        QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);

        QCOMPARE(boxes.count(), 1);
        // Yes saves the file name, not the language name.
        QCOMPARE(rememberedLanguage(), QStringLiteral("French.lang.txt"));
        const QString script = dataFile(QStringLiteral("start.sh"));
        // The script beside the executable must equal ShellRestartScript for the window's
        // executable path, and it is run with /bin/sh from the data folder.
        QCOMPARE(ReadFileBytes(script), ShellRestartScript(m_form->identity().executablePath));
        QCOMPARE(m_started, (QList<QStringList>{{"/bin/sh", script, m_form->identity().dataFolder}}));
        QCOMPARE(m_chooser->result(), int(QDialog::Accepted));
        QVERIFY(!m_form->isVisible()); // the application ends

        // The next start speaks French.
        m_chooser.reset();
        m_form = OpenTestWindow(m_exe->path(), m_config.path());
        QCOMPARE(LookupTranslation(QStringLiteral("Yes")), QStringLiteral("Oui"));
        QCOMPARE(CurrentLanguageName(), QStringLiteral("French"));
    }

    void aRestartThatCannotStartKeepsTheApplication_data()
    {
        QTest::addColumn<bool>("folderRefusesWrites");
        QTest::newRow("data folder refuses writes") << true;
        QTest::newRow("script does not start") << false;
    }

    void aRestartThatCannotStartKeepsTheApplication()
    {
        QFETCH(bool, folderRefusesWrites);
        writeLanguage(QStringLiteral("French.lang.txt"), "{Yes}Oui\n");
        openChooser();
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (folderRefusesWrites) {
            readOnly = std::make_unique<ReadOnlyFolder>(m_exe->path());
            // Where the folder cannot be made to refuse writes, the test skips with the reason
            // given.
            if (!readOnly->isReadOnly())
                QSKIP(qPrintable(readOnly->reason()));
        }
        m_startSucceeds = false;
        select(QStringLiteral("French"));
        MessageBoxRecorder boxes;
        boxes.setNextAnswer(ResultYes);
        QTest::mouseClick(m_chooser->BitBtn1, Qt::LeftButton);

        // Two boxes: the confirmation answered Yes, then an error. With the folder read-only no
        // script is written and nothing starts; otherwise the starter is called once and reports
        // failure. In both cases the chooser and the application stay open.
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().kind, DialogKind::Error);
        QCOMPARE(boxes.last().title, QStringLiteral("Voxtrel"));
        QCOMPARE(m_started.size(), folderRefusesWrites ? 0 : 1);
        QVERIFY(m_chooser->isVisible());
        QVERIFY(m_form->isVisible());
    }

    void cancelAndEscapeCloseWithoutAsking()
    {
        writeLanguage(QStringLiteral("French.lang.txt"), "{Yes}Oui\n");
        // Created before the chooser opens so a box from either close path would be counted.
        MessageBoxRecorder boxes;
        openChooser();
        select(QStringLiteral("French"));
        // Cancel rejects even with another language selected.
        QTest::mouseClick(m_chooser->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_chooser->result(), int(QDialog::Rejected));
        QVERIFY(!m_chooser->isVisible());

        m_chooser->show();
        // Waiting for activation lets the Escape key reach the dialog.
        QVERIFY(QTest::qWaitForWindowActive(m_chooser.get()));
        select(QStringLiteral("French"));
        QTest::keyClick(m_chooser.get(), Qt::Key_Escape);
        QVERIFY(!m_chooser->isVisible());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(rememberedLanguage(), QString());
    }

    void linkOpensTheTranslationPage()
    {
        openChooser();
        // A click and the Space key on the focused label each open the page, so two identical
        // entries are recorded.
        QTest::mouseClick(m_chooser->Label3, Qt::LeftButton);
        m_chooser->Label3->setFocus();
        QTest::keyClick(m_chooser->Label3, Qt::Key_Space);
        const QUrl page(QStringLiteral("https://www.kestrova.com/translation/"));
        QCOMPARE(m_urls.opened, (QList<QUrl>{page, page}));
        QCOMPARE(m_chooser->Label3->toolTip(), page.toString());
    }

    void everyControlHasAnAccessibleName()
    {
        openChooser();
        const QList<QWidget *> controls{m_chooser->ComboBox1, m_chooser->RichEdit1, m_chooser->Label3,
                                        m_chooser->BitBtn1, m_chooser->BitBtn2};
        for (QWidget *control : controls) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
        // The combo box takes its label's text as its accessible name.
        QCOMPARE(m_chooser->ComboBox1->accessibleName(), QStringLiteral("User Interface Language:"));
        // The same walk as for the main window: nothing focusable goes without a name.
        QCOMPARE(UnnamedControls(m_chooser.get()), QStringList());
    }

    void helpMenuOpensTheChooser()
    {
        m_form = OpenTestWindow(m_exe->path(), m_config.path());
        QAction *command = m_form->Language1;
        QVERIFY(command->isVisible() && command->isEnabled());
        QVERIFY(m_form->findChild<QMenu *>(QStringLiteral("Help1"))->actions().contains(command));

        QString opened;
        // Queued before trigger because the chooser runs modally and trigger returns only once it
        // closes; the lambda runs inside that modal loop, notes which widget is modal and closes
        // it.
        QTimer::singleShot(0, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // "nothing" marks that no modal window was open, which fails the comparison.
            opened = modal ? modal->objectName() : QStringLiteral("nothing");
            if (modal)
                modal->close();
        });
        command->trigger();
        QCOMPARE(opened, QStringLiteral("TranslateForm"));
    }
};

QTEST_MAIN(TranslateFormTest)
#include "tst_translateform.moc"
