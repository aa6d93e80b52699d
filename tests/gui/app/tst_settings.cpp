/*
 * Exercises how the application window keeps its settings: real TAppForm windows are opened on
 * temporary executable and per-user folders, controls are typed into, and the window is closed and
 * reopened to check both what the controls show and what settings.ini holds. Each test slot gets
 * fresh folders from init, and cleanup drops them together with any window. Tests build windows
 * through open, restart and makeForm, and makeForm waits for the SettingsStore child to settle
 * before a test looks at anything. API keys end up either in the secret store or in the file, so
 * several tests ask keysInSecretStore and skip when this run lacks the store they need. main also
 * serves as the entry point of a child process that types a key and quits.
 */
#include "app/appform.h"
#include "app/settingkeys.h"
#include "app/settingsstore.h"
#include "platform/inifile.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/readonlyfolder.h"
#include "support/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// The same tests run twice: inside a D-Bus session with an unlocked keyring, where the
// API keys must go to the secret store, and without any, where they stay in the file.
// VOXTREL_TEST_SECRET_STORE says which of the two this run is ("1" or "0"); run by hand
// without it, the tests take whichever they find.

namespace {

// The store this run is expected to keep keys in; with Either, nothing about the store is checked.
enum class StoreKind
{
    Either,
    SecretStore,
    File
};

// Only an exact "1" or "0" picks a store; an unset variable or any other value gives Either.
StoreKind expectedStoreKind()
{
    const QByteArray said = qgetenv("VOXTREL_TEST_SECRET_STORE");
    if (said == "1")
        return StoreKind::SecretStore;
    if (said == "0")
        return StoreKind::File;
    return StoreKind::Either;
}

// OwnerOnly is the mode expected of a settings file that holds a key; EveryoneReads adds group and
// other read, so a test can check that the window narrows it.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions EveryoneReads =
    OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The permission bits that QFile reports, without the ones for "the current user".
QFileDevice::Permissions modeOf(const QString &path)
{
    // QFile::permissions reports the current-user bits next to the owner bits; masking them out
    // lets the result equal OwnerOnly or EveryoneReads whoever runs the test. A 0600 file owned by
    // the runner reports ReadOwner|WriteOwner|ReadUser|WriteUser, which masks down to OwnerOnly.
    return QFile::permissions(path) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// main looks for this switch in argv[1] and then runs typeKeyAndQuit instead of the tests; the
// parent passes it followed by the two folders and the key.
const char *const TypeAndQuit = "--type-key-and-quit";

// Run as a child process: a window that gets a key typed, is closed at once, and the
// process ends the way the application's does, with no event loop run after the close.
int typeKeyAndQuit(const QString &exeFolder, const QString &configFolder, const QString &key)
{
    // Built directly rather than through OpenTestWindow, so nothing waits for the secret store to
    // settle before the keys are typed.
    TAppForm form({QCoreApplication::applicationFilePath(), exeFolder, configFolder});
    form.TimerChecker->stop(); // no update check to the real service
    form.show();
    // The parent reads Edit9 back after reopening a window on the same folders, so this is where
    // the key must land.
    QTest::keyClicks(form.Edit9, key);
    form.close();
    // main returns this at once, so QApplication is destroyed without exec ever running and
    // anything still queued after the close is never delivered.
    return 0;
}

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private:
    // Created fresh for each test in init and deleted in cleanup, so no file or stored setting
    // carries over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_exeFolder;
    std::unique_ptr<QTemporaryDir> m_configFolder;
    // The window under test; cleanup resets it before the folders so it is gone before they are
    // removed.
    std::unique_ptr<TAppForm> m_form;
    // init sets it to the executable's folder; a test that moves the data folder must change it
    // before using iniPath, ini or writeIni.
    QString
        m_dataFolder; // where the window keeps settings.ini: the executable's folder unless it is read-only

    // Opens a window on the given executable folder and this test's config folder, switches on
    // Settings1, then waits up to 30 seconds for the store to settle. On timeout the failure is
    // recorded with qFail, but the window is still returned.
    std::unique_ptr<TAppForm> makeForm(const QString &exeFolder)
    {
        auto form = OpenTestWindow(exeFolder, m_configFolder->path());
        form->Settings1->setChecked(true); // the key boxes are on the settings panels
        // The secret store answers in the background; these tests look at what follows.
        const auto *store = form->findChild<SettingsStore *>(QStringLiteral("SettingsStore"));
        // qWaitFor processes events while it polls, so the store's background answer can arrive
        // during the wait.
        if (!QTest::qWaitFor([store] { return store->isSettled(); }, 30'000))
            QTest::qFail("the secret store never answered", __FILE__, __LINE__);
        return form;
    }

    void open() { m_form = makeForm(m_exeFolder->path()); }

    // Closed as the user closes it, then a fresh window on the same folders.
    void restart()
    {
        // Closing before destroying lets the window run its close handling as a user's close
        // would; the restart tests check what that path stores.
        m_form->close();
        m_form.reset();
        open();
    }

    // Derived from m_dataFolder on every call, so it follows a test that moves the data folder.
    QString iniPath() const { return QDir(m_dataFolder).filePath(QStringLiteral("settings.ini")); }
    // A new IniFile on each call, so every read sees the file as it is at that moment.
    IniFile ini() const { return IniFile(iniPath()); }

    // Writes the whole file and then sets its mode. A failing QVERIFY here returns only from this
    // helper, so the calling test records the failure but goes on.
    void writeIni(const QByteArray &content, QFileDevice::Permissions permissions = OwnerOnly)
    {
        QVERIFY(WriteFileBytes(iniPath(), content));
        QVERIFY(QFile::setPermissions(iniPath(), permissions));
    }

    // False when there is no SettingsStore child as well as when the store keeps keys in the file.
    bool keysInSecretStore() const
    {
        const auto *store = m_form->findChild<SettingsStore *>(QStringLiteral("SettingsStore"));
        return store && store->keepsKeysInSecretStore();
    }

    // Looks the name up first as a line edit and then as a combo box, so data rows can name either
    // kind. An unknown name warns and gives an empty string.
    QString controlText(const QString &name) const
    {
        if (const auto *box = m_form->findChild<QLineEdit *>(name))
            return box->text();
        if (const auto *list = m_form->findChild<QComboBox *>(name))
            return list->currentText();
        qWarning("no control named %s", qPrintable(name));
        return {};
    }

    QLineEdit *box(const QString &name) const { return m_form->findChild<QLineEdit *>(name); }

private Q_SLOTS:
    // Runs before each test function and each data row; resetting m_dataFolder keeps a moved
    // folder from leaking into the next test.
    void init()
    {
        m_exeFolder = std::make_unique<QTemporaryDir>();
        m_configFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_exeFolder->isValid() && m_configFolder->isValid());
        m_dataFolder = m_exeFolder->path();
    }

    // The window goes first, then the folders it may still write into.
    void cleanup()
    {
        m_form.reset();
        m_exeFolder.reset();
        m_configFolder.reset();
    }

    // When the variable is unset (Either), this only checks that a window opens.
    void theExpectedStoreHoldsTheKeys()
    {
        open();
        switch (expectedStoreKind()) {
        case StoreKind::SecretStore:
            QVERIFY2(keysInSecretStore(), "a secret store runs, but the keys would go to the file");
            break;
        case StoreKind::File:
            QVERIFY2(!keysInSecretStore(), "no secret store runs, yet one was found");
            break;
        case StoreKind::Either:
            break;
        }
    }

    // Opening must create no file, and each keystroke must be written at once. Starting from the
    // default 0.1 with the cursor at the end, '2' and then '5' give "0.12" and "0.125", and the
    // file matches the box after each key. Only that one key ends up in the section.
    void nothingIsWrittenBeforeTheFirstChange()
    {
        open();
        QVERIFY(!QFile::exists(iniPath()));

        QLineEdit *temperature = box(QStringLiteral("Edit8"));
        // end(false) puts the cursor at the end without selecting, so the keys append to the
        // default value.
        temperature->end(false);
        for (const char key : {'2', '5'}) {
            QTest::keyClick(temperature, key);
            QCOMPARE(ini().readString(SettingsSection, QStringLiteral("TemperatureOpenAI")),
                     temperature->text());
        }
        QCOMPARE(temperature->text(), QStringLiteral("0.125"));
        QCOMPARE(ini().keys(SettingsSection), QStringList{QStringLiteral("TemperatureOpenAI")});
    }

    // Each row names a control, the key it is stored under in the Settings section, and the text
    // to type. The key rows include '=', ';' and a double quote, which the stored INI line has to
    // keep intact.
    void typedValuesSurviveARestart_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("IBM address") << "Edit1"
                                     << "URL"
                                     << "https://stt.example.test/speech-to-text/api";
        QTest::newRow("Azure region") << "Edit5"
                                      << "Region"
                                      << "westeurope";
        QTest::newRow("OpenAI temperature") << "Edit8"
                                            << "TemperatureOpenAI"
                                            << "0.7";
        QTest::newRow("IBM key") << "Edit2"
                                 << "KeyIBM"
                                 << "ibm-Zx81qYt0pLmN";
        QTest::newRow("Azure key") << "Edit6"
                                   << "KeyAzure"
                                   << "0f9e8d7c6b5a49382716abcdef012345";
        QTest::newRow("OpenAI key") << "Edit9"
                                    << "KeyOpenAI"
                                    << "sk-proj-T3stK3y=with;odd\"chars";
        QTest::newRow("Deepgram key") << "Edit12"
                                      << "KeyDeepgram"
                                      << "dg_5e6f7a8b9c0d";
    }

    void typedValuesSurviveARestart()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        open();
        // Selecting all first makes the typed text replace the control's default instead of adding
        // to it.
        box(control)->selectAll();
        QTest::keyClicks(box(control), typed);
        QCOMPARE(box(control)->text(), typed);

        restart(); // closed right after the last keystroke
        QCOMPARE(box(control)->text(), typed);
        // Only a setting marked secret in its FindSetting entry, on a run that uses the store,
        // stays out of the file; every other row must be in the file with exactly the typed text.
        const bool keptOutOfFile = FindSetting(key)->secret && keysInSecretStore();
        QCOMPARE(ini().hasKey(SettingsSection, key), !keptOutOfFile);
        if (!keptOutOfFile)
            QCOMPARE(ini().readString(SettingsSection, key), typed);
    }

    // A paste of text no one types: long, and far from ASCII. Nothing is cut or mangled.
    void pastedTextComesBackWhole_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("region box") << "Edit5";
        QTest::newRow("key box") << "Edit9";
    }

    void pastedTextComesBackWhole()
    {
        QFETCH(QString, control);
        // Each copy is 16 UTF-16 units (the emoji takes two), so the first 3000 units hold 187
        // whole copies plus 8 units ending inside the Arabic word. No surrogate pair is split.
        const QString text = QStringLiteral("日本語-العربية-😀-é").repeated(200).left(3000);
        open();
        // insert puts the whole text in with one edit, as a paste does, instead of one key at a
        // time.
        box(control)->clear();
        box(control)->insert(text);
        restart();
        QCOMPARE(box(control)->text(), text);
    }

    // A null file writes nothing. defaults has a Settings section without the setting, so the
    // control shows its built-in default. Section and key names match regardless of case. A list
    // value is matched to an item regardless of case and falls back to the default item when it is
    // unknown or empty, while an empty text value stays empty.
    void fileValuesFillTheControls_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        const QByteArray defaults = "[Settings]\r\nSomethingElse=1\r\n";
        QTest::newRow("no file: IBM address") << QByteArray() << "Edit1"
                                              << "https://api.eu-gb.speech-to-text.watson.cloud.ibm.com"
                                                 "/speech-to-text/api";
        QTest::newRow("absent: region") << defaults << "Edit5"
                                        << "eastus";
        QTest::newRow("absent: temperature") << defaults << "Edit8"
                                             << "0.1";
        QTest::newRow("absent: IBM list") << defaults << "ComboBox1"
                                          << "en-US_Multimedia";
        QTest::newRow("absent: Azure list") << defaults << "ComboBox2"
                                            << "en-US English (United States)";
        QTest::newRow("absent: key") << defaults << "Edit9"
                                     << "";
        QTest::newRow("empty address") << QByteArray("[Settings]\r\nURL=\r\n") << "Edit1"
                                       << "";
        QTest::newRow("empty region") << QByteArray("[Settings]\r\nRegion=\r\n") << "Edit5"
                                      << "";
        QTest::newRow("names in other case") << QByteArray("[SETTINGS]\r\nregion=westus2\r\n") << "Edit5"
                                             << "westus2";
        QTest::newRow("IBM item") << QByteArray("[Settings]\r\nFromIBM=en-GB_Multimedia\r\n") << "ComboBox1"
                                  << "en-GB_Multimedia";
        QTest::newRow("IBM item in other case")
            << QByteArray("[Settings]\r\nFromIBM=en-us_multimedia\r\n") << "ComboBox1"
            << "en-US_Multimedia";
        QTest::newRow("IBM item unknown") << QByteArray("[Settings]\r\nFromIBM=xx\r\n") << "ComboBox1"
                                          << "en-US_Multimedia";
        QTest::newRow("Azure item") << QByteArray("[Settings]\r\nFromAzure=fr-FR French (France)\r\n")
                                    << "ComboBox2"
                                    << "fr-FR French (France)";
        QTest::newRow("Azure item unknown") << QByteArray("[Settings]\r\nFromAzure=xx\r\n") << "ComboBox2"
                                            << "en-US English (United States)";
        QTest::newRow("Azure item empty") << QByteArray("[Settings]\r\nFromAzure=\r\n") << "ComboBox2"
                                          << "en-US English (United States)";
        QTest::newRow("plain key") << QByteArray("[Settings]\r\nKeyAzure=az-123\r\n") << "Edit6"
                                   << "az-123";
    }

    void fileValuesFillTheControls()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        // QByteArray() is null but an empty literal is not, so only the "no file" row skips
        // writing; this keeps "no file" apart from "file without the key".
        if (!file.isNull())
            writeIni(file);
        open();
        QCOMPARE(controlText(control), expected);
        // With no file to start from, merely opening the window must not create one.
        if (file.isNull())
            QVERIFY(!QFile::exists(iniPath()));
    }

    // Arrow keys change the current item, and the change is written at once. After the restart,
    // both lists must come back on the same items.
    void chosenListItemsSurviveARestart()
    {
        open();
        // Down on ComboBox1 and Up on ComboBox2 move each list off its default item; the checks
        // below confirm that they moved.
        QTest::keyClick(m_form->ComboBox1, Qt::Key_Down);
        QTest::keyClick(m_form->ComboBox2, Qt::Key_Up);
        const QString ibm = m_form->ComboBox1->currentText();
        const QString azure = m_form->ComboBox2->currentText();
        QVERIFY(ibm != QStringLiteral("en-US_Multimedia"));
        QVERIFY(azure != QStringLiteral("en-US English (United States)"));
        QCOMPARE(ini().readString(SettingsSection, QStringLiteral("FromIBM")), ibm);
        QCOMPARE(ini().readString(SettingsSection, QStringLiteral("FromAzure")), azure);

        restart();
        QCOMPARE(m_form->ComboBox1->currentText(), ibm);
        QCOMPARE(m_form->ComboBox2->currentText(), azure);
    }

    // ComboBox3 and CheckBox1 are changed but never stored: after the restart they are back at
    // their defaults, and the only key in the section is the temperature set to make the file
    // exist.
    void unrememberedControlsStartAtTheirDefaults()
    {
        open();
        QTest::keyClick(m_form->ComboBox3, Qt::Key_Down);
        m_form->CheckBox1->setChecked(true);
        box(QStringLiteral("Edit8"))->setText(QStringLiteral("0.3")); // so that the file exists
        restart();
        QCOMPARE(m_form->ComboBox3->currentText(), QStringLiteral("English [en]"));
        QVERIFY(!m_form->CheckBox1->isChecked());
        QCOMPARE(ini().keys(SettingsSection), QStringList{QStringLiteral("TemperatureOpenAI")});
    }

    // Changing Region by one character rewrites only that line. The comment, the other key, the
    // CRLF line ends, the blank line and the same-named key in another section stay byte for byte.
    void otherContentOfTheFileIsKept()
    {
        const QByteArray before = "; written by hand\r\n[Settings]\r\nWindowLeft=12\r\nRegion=eastus\r\n"
                                  "\r\n[Other]\r\nRegion=keep me\r\n";
        writeIni(before);
        open();
        // The box holds "eastus" from the file, and the typed "2" is appended to it, giving the
        // "eastus2" expected in the file.
        QTest::keyClicks(box(QStringLiteral("Edit5")), QStringLiteral("2"));
        QCOMPARE(ReadFileBytes(iniPath()),
                 QByteArray(before).replace("Region=eastus\r\n", "Region=eastus2\r\n"));
    }

    // The data folder is read-only for one keystroke: the write fails and one error box names the
    // file, the box still takes the key, and the file keeps 0.1. Once the folder can be written
    // again, the next key writes the whole current value, 0.157, with no second box.
    void refusedWriteIsReportedAndTheNextChangeRetries()
    {
        writeIni("[Settings]\r\nTemperatureOpenAI=0.1\r\n");
        open();
        MessageBoxRecorder boxes;
        QLineEdit *temperature = box(QStringLiteral("Edit8"));
        temperature->end(false);
        {
            // The block holds the read-only state for the first keystroke only; the retry after it
            // expects the folder to be writable again.
            ReadOnlyFolder readOnly(m_exeFolder->path());
            // When the folder could not be made read-only, the test is skipped with the helper's
            // own reason.
            if (!readOnly.isReadOnly())
                QSKIP(qPrintable(readOnly.reason()));
            QTest::keyClick(temperature, '5');
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("Unable to write to %1.").arg(iniPath()));
            QCOMPARE(boxes.last().title, QStringLiteral("Voxtrel"));
            QCOMPARE(boxes.last().kind, DialogKind::Error);
            QCOMPARE(temperature->text(), QStringLiteral("0.15"));
            QCOMPARE(ini().readString(SettingsSection, QStringLiteral("TemperatureOpenAI")),
                     QStringLiteral("0.1"));
        }
        QTest::keyClick(temperature, '7');
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(ini().readString(SettingsSection, QStringLiteral("TemperatureOpenAI")),
                 QStringLiteral("0.157"));
    }

    // Runs typeKeyAndQuit in a child copy of this executable, then opens a window here on the same
    // folders. The key must have been stored even though the child ran no event loop after its
    // close.
    void aKeyTypedJustBeforeTheApplicationEndsIsStored()
    {
        const QString key = QStringLiteral("sk-typed-right-before-the-end-0123456789");
        QProcess child;
        // The child's warnings appear in this test's output.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(TypeAndQuit), m_exeFolder->path(), m_configFolder->path(), key});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        open();
        QCOMPARE(m_form->Edit9->text(), key);
    }

    // With a file that everyone can read, typing a key must leave the file owner-only. A file that
    // already holds a key is narrowed when it is next read.
    void keysInTheFileAreForTheOwnerOnly()
    {
        writeIni("[Settings]\r\nURL=https://stt.example.test\r\n", EveryoneReads);
        open();
        // The file's mode matters here only when the keys are kept in the file.
        if (keysInSecretStore())
            QSKIP("the keys go to the secret store here");
        QTest::keyClicks(box(QStringLiteral("Edit12")), QStringLiteral("dg-1"));
        QCOMPARE(ini().readString(SettingsSection, QStringLiteral("KeyDeepgram")), QStringLiteral("dg-1"));
        QCOMPARE(modeOf(iniPath()), OwnerOnly);

        // A file that already holds a key is closed to others as soon as it is read.
        QVERIFY(QFile::setPermissions(iniPath(), EveryoneReads));
        restart();
        QCOMPARE(modeOf(iniPath()), OwnerOnly);
        QCOMPARE(box(QStringLiteral("Edit12"))->text(), QStringLiteral("dg-1"));
    }

    // Two copies of the key differ only in case. The first copy fills Edit2, and both leave the
    // file once the key moves into the store, leaving URL and Region in their order.
    void aKeyInPlainTextMovesIntoTheSecretStore()
    {
        // The first copy wins when reading; a stale duplicate must not stay behind either.
        writeIni("[Settings]\r\nURL=https://stt.example.test\r\nkeyibm=ibm-old-plain\r\nRegion=westus\r\n"
                 "KEYIBM=ibm-stale-copy\r\n");
        open();
        if (!keysInSecretStore())
            QSKIP("no secret store here");
        QCOMPARE(box(QStringLiteral("Edit2"))->text(), QStringLiteral("ibm-old-plain"));
        QCOMPARE(ini().keys(SettingsSection), (QStringList{QStringLiteral("URL"), QStringLiteral("Region")}));
        // Reading the raw bytes checks that neither value is left anywhere in the file, not only
        // under the key names that IniFile sees.
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray left = file.readAll();
        QVERIFY(!left.contains("ibm-old-plain"));
        QVERIFY(!left.contains("ibm-stale-copy"));

        restart();
        QCOMPARE(box(QStringLiteral("Edit2"))->text(), QStringLiteral("ibm-old-plain"));
    }

    // The executable's folder is read-only throughout, so the window keeps its file in the
    // per-user folder; that one is read-only only while the window starts.
    void aKeyThatCouldNotLeaveTheFileLeavesWithTheNextChange()
    {
        // The per-user location under the config folder that the window uses when the executable's
        // folder is read-only; the file is written there before that folder is made read-only.
        m_dataFolder = m_configFolder->filePath(QStringLiteral("KESTROVA/Voxtrel"));
        QVERIFY(QDir().mkpath(m_dataFolder));
        writeIni("[Settings]\r\nKeyIBM=ibm-plain\r\n");
        MessageBoxRecorder boxes;
        ReadOnlyFolder exeFolderReadOnly(m_exeFolder->path());
        if (!exeFolderReadOnly.isReadOnly())
            QSKIP(qPrintable(exeFolderReadOnly.reason()));
        {
            ReadOnlyFolder readOnly(m_dataFolder);
            QVERIFY2(readOnly.isReadOnly(), qPrintable(readOnly.reason()));
            open();
            // dataFolder carries a trailing slash, so the expected path adds one.
            QCOMPARE(m_form->identity().dataFolder, m_dataFolder + QLatin1Char('/'));
            if (!keysInSecretStore())
                QSKIP("no secret store here");
            QCOMPARE(m_form->Edit2->text(), QStringLiteral("ibm-plain"));
            QVERIFY(ini().hasKey(SettingsSection, QStringLiteral("KeyIBM")));
            QCOMPARE(boxes.count(), 0); // nothing the user did has failed yet

            // Removing the plain key from the file fails, and one box reports it. QTRY waits
            // because the write follows the store's background work.
            QTest::keyClick(m_form->Edit2, 'x');
            QTRY_COMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("Unable to write to %1.").arg(iniPath()));
        }
        // The data folder is writable again here. The next key removes KeyIBM from the file with
        // no new box, and after the restart the store gives "ibm-plain" plus "x" and "y", that is
        // "ibm-plainxy".
        QTest::keyClick(m_form->Edit2, 'y');
        QTRY_VERIFY(!ini().hasKey(SettingsSection, QStringLiteral("KeyIBM")));
        QCOMPARE(boxes.count(), 1);
        restart();
        QCOMPARE(m_form->Edit2->text(), QStringLiteral("ibm-plainxy"));
    }

    // Keys typed before the keys read from the store arrive are the ones that count.
    void aKeyTypedBeforeTheStoreAnswersIsKept()
    {
        // "sk-old" is stored first, so the store has an answer that differs from what is typed
        // next.
        open();
        QTest::keyClicks(box(QStringLiteral("Edit9")), QStringLiteral("sk-old"));
        restart();
        QCOMPARE(box(QStringLiteral("Edit9"))->text(), QStringLiteral("sk-old"));
        m_form->close();
        m_form.reset();

        // Typed at once, before the event loop has carried any answer of the store.
        m_form = std::make_unique<TAppForm>(AppLocations{QCoreApplication::applicationFilePath(),
                                                         m_exeFolder->path(), m_configFolder->path()});
        m_form->TimerChecker->stop(); // no update check to the real service
        // Set before any event runs, so the store's answer carrying "sk-old" arrives afterwards
        // and must not overwrite it.
        m_form->Edit9->setText(QStringLiteral("sk-new"));
        const auto *store = m_form->findChild<SettingsStore *>(QStringLiteral("SettingsStore"));
        QTRY_VERIFY(store->isSettled());
        QCOMPARE(m_form->Edit9->text(), QStringLiteral("sk-new"));
        restart();
        QCOMPARE(box(QStringLiteral("Edit9"))->text(), QStringLiteral("sk-new"));
    }

    // A keyring that asks to be unlocked and gets no answer holds up nothing. The window is up
    // and says that it waits; a key typed meanwhile stays in the owner-only file if the window
    // closes first, and goes to the keyring once it answers, with the file's copy moving in too.
    void aSilentKeyringHoldsUpNothing()
    {
        // The path of a file whose writing unlocks the keyring. When it is unset, this run has no
        // keyring that answers late, and the test is skipped.
        const QString answer = qEnvironmentVariable("VOXTREL_TEST_SECRET_ANSWER");
        if (answer.isEmpty())
            QSKIP("needs a secret store that answers late");
        const QString waiting = QStringLiteral("Waiting for the keyring to be unlocked...");
        const auto storeOf = [](const TAppForm &form) {
            return form.findChild<SettingsStore *>(QStringLiteral("SettingsStore"));
        };

        auto first = OpenTestWindow(m_exeFolder->path(), m_configFolder->path());
        // Just after opening, the state is Unknown, and the status text soon shows the waiting
        // message.
        QCOMPARE(storeOf(*first)->secretStoreState(), SettingsStore::SecretStoreState::Unknown);
        QTRY_COMPARE(first->statusText(), waiting);
        QTest::keyClicks(first->Edit9, QStringLiteral("sk-typed-while-locked"));
        // Closing while the keyring is still silent writes the key to the file, which must be
        // owner-only.
        first->close();
        first.reset();
        QCOMPARE(ini().readString(SettingsSection, QStringLiteral("KeyOpenAI")),
                 QStringLiteral("sk-typed-while-locked"));
        QCOMPARE(modeOf(iniPath()), OwnerOnly);

        auto second = OpenTestWindow(m_exeFolder->path(), m_configFolder->path());
        // The second window reads the key back from the file. A key typed while the keyring is
        // still locked is not written to the file yet.
        QCOMPARE(second->Edit9->text(), QStringLiteral("sk-typed-while-locked"));
        QTest::keyClicks(second->Edit12, QStringLiteral("dg-typed-while-locked"));
        QCOMPARE(storeOf(*second)->secretStoreState(), SettingsStore::SecretStoreState::Unknown);
        QVERIFY(!ini().hasKey(SettingsSection, QStringLiteral("KeyDeepgram")));

        // Writing the empty file unlocks the keyring. Then the waiting text clears, and both keys
        // leave the file for the store.
        QVERIFY(WriteFileBytes(answer, {})); // the keyring is unlocked
        QTRY_VERIFY_WITH_TIMEOUT(storeOf(*second)->isSettled(), 30'000);
        QVERIFY(storeOf(*second)->keepsKeysInSecretStore());
        QCOMPARE(second->statusText(), QString());
        QTRY_VERIFY(!ini().hasKey(SettingsSection, QStringLiteral("KeyOpenAI")));
        QVERIFY(!ini().hasKey(SettingsSection, QStringLiteral("KeyDeepgram")));
        second->close();
        second.reset();

        open();
        QCOMPARE(box(QStringLiteral("Edit9"))->text(), QStringLiteral("sk-typed-while-locked"));
        QCOMPARE(box(QStringLiteral("Edit12"))->text(), QStringLiteral("dg-typed-while-locked"));
    }

    // Stored keys are tied to the data folder: a window on another executable folder starts with
    // no key, and a key typed there does not replace the first folder's key.
    void keysBelongToTheirDataFolder()
    {
        open();
        if (!keysInSecretStore())
            QSKIP("no secret store here");
        QTest::keyClicks(box(QStringLiteral("Edit9")), QStringLiteral("sk-first"));
        m_form->close();

        QTemporaryDir otherFolder;
        std::unique_ptr<TAppForm> other = makeForm(otherFolder.path());
        QCOMPARE(other->Edit9->text(), QString());
        QTest::keyClicks(other->Edit9, QStringLiteral("sk-second"));
        other->close();
        other.reset();

        restart();
        QCOMPARE(box(QStringLiteral("Edit9"))->text(), QStringLiteral("sk-first"));
    }
};

// The child-process switch is checked before anything else, so a child never runs the tests.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Five arguments: the program, the switch, the executable folder, the config folder and the
    // key.
    if (argc == 5 && qstrcmp(argv[1], TypeAndQuit) == 0)
        return typeKeyAndQuit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              QString::fromLocal8Bit(argv[4]));
    // Qt then assumes a 96 DPI screen, so font sizes in pixels do not depend on the host display.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    SettingsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
