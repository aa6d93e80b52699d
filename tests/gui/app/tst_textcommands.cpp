/*
 * Drives the application's main form through its text commands and context menus: Load1, Save1,
 * the edit actions and the hypothesis copy actions. It checks the widgets, clipboard, files and
 * recorded dialogs that each command leaves behind. init() builds a fresh form over two temporary
 * folders before each test slot, and cleanup() destroys it, so no widget text carries over between
 * tests. The clipboard is shared, so every test that reads it sets it first. Recorders are created
 * before a command is triggered: they supply queued answers and capture what was asked. In the
 * data rows, page indexes 0 to 3 follow ResultBoxes order and 4 stands for the dictation tab.
 */
#include "app/appform.h"
#include "support/gui/filedialogrecorder.h"
#include "support/gui/messageboxrecorder.h"
#include "support/gui/testwindow.h"
#include "support/readonlyfolder.h"
#include "support/testfiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <memory>

namespace {

// Prefix expected at the start of every file Save1 writes, including when the text is empty, so an
// empty tab still gives a file of just these bytes.
const QByteArray Bom("\xEF\xBB\xBF");
// Entry i is the result box on tab i, which is how data rows turn a page index into a control
// name; kept in the same order as AudioFileBoxes.
const char *const ResultBoxes[] = {"MemoIBM", "MemoAzure", "MemoOpenAI", "MemoDeepgram"};
// Entry i is the line edit that receives a loaded path while tab i is current, e.g. index 2 gives
// Edit7.
const char *const AudioFileBoxes[] = {"Edit3", "Edit4", "Edit7", "Edit10"};

// Selects the first occurrence of a word in the box.
void selectWord(QPlainTextEdit *box, const QString &word)
{
    // Its only caller passes a word that is present; the anchor stays at the match start and the
    // cursor ends just past the word, so selectedText() returns the word itself.
    QTextCursor cursor = box->textCursor();
    const int start = box->toPlainText().indexOf(word);
    cursor.setPosition(start);
    cursor.setPosition(start + int(word.size()), QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
}

// Asks a scroll area for its context menu as a right click in its viewport does.
void rightClick(QAbstractScrollArea *area)
{
    // (5, 5) lies inside the viewport; the global position is mapped from it so handlers reading
    // either coordinate see the same spot, and sendEvent delivers it synchronously.
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, area->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(area->viewport(), &event);
}

} // namespace

class TextCommandsTest : public QObject
{
    Q_OBJECT

private:
    // Both folders outlive every form, so each init() reopens the form on the same exe and config
    // paths; they are removed only when the test object is destroyed.
    QTemporaryDir m_exeFolder;
    QTemporaryDir m_configFolder;
    // The dictation tab finds no sound server here; its start-up failure box is answered.
    MessageBoxRecorder m_dictationBoxes;
    // Declared after m_dictationBoxes, so the recorder exists before any form is opened and is
    // destroyed only after m_form.
    std::unique_ptr<TAppForm> m_form;

    // Looks a named descendant up in the current form, so it is only usable between init() and
    // cleanup().
    template <typename T> T *child(const QString &name) const { return NamedChild<T>(m_form.get(), name); }

    QPlainTextEdit *box(const char *name) const { return child<QPlainTextEdit>(QLatin1String(name)); }

    // A failed QVERIFY returns from this helper alone; the test is already marked failed, but the
    // caller keeps running its later checks.
    void trigger(const QString &actionName)
    {
        QAction *action = child<QAction>(actionName);
        QVERIFY(action && action->isEnabled());
        action->trigger();
    }

    QStringList menuItems(const QString &menuName) const
    {
        QStringList items;
        // A separator is listed as its name plus " -" and any other action as its name plus
        // caption, so the expected lists catch wrong order, names and captions at once.
        for (QAction *action : child<QMenu>(menuName)->actions())
            items.append(action->isSeparator() ? action->objectName() + QStringLiteral(" -")
                                               : action->objectName() + QLatin1Char(' ') + action->text());
        return items;
    }

    // Both boxes hold "hello world!" with "world" selected and the "!" typed last (undoable).
    void prepareForEditing(QPlainTextEdit *target)
    {
        // setPlainText clears the undo history, so the "!" inserted through the cursor is the only
        // undoable step; that is why Undo yields "hello world" with nothing selected.
        target->setPlainText(QStringLiteral("hello world"));
        QTextCursor cursor = target->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("!"));
        target->setTextCursor(cursor);
        selectWord(target, QStringLiteral("world"));
    }

private Q_SLOTS:
    void init() { m_form = OpenTestWindow(m_exeFolder.path(), m_configFolder.path()); }

    // Destroying the form here means the next init() starts from empty boxes and lists.
    void cleanup() { m_form.reset(); }

    void contextMenusHoldTheirItems()
    {
        // The separators carry the names N4 and N5, so any reordering of the edit menu shows up as
        // a mismatch.
        QCOMPARE(
            menuItems(QStringLiteral("PopupMenu2")),
            (QStringList{QStringLiteral("U1 Undo"), QStringLiteral("N4 -"), QStringLiteral("C1 Cut"),
                         QStringLiteral("C2 Copy"), QStringLiteral("P1 Paste"), QStringLiteral("D1 Delete"),
                         QStringLiteral("N5 -"), QStringLiteral("S1 Select All")}));
        QCOMPARE(menuItems(QStringLiteral("PopupMenu1")),
                 (QStringList{QStringLiteral("Copy1 Copy"), QStringLiteral("CopyAll1 Copy All")}));
    }

    void contextMenusOpenOnTheirControls_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("menu");
        // The four result rows expect PopupMenu2; the lstHypotheses row uses page 4 and expects
        // PopupMenu1.
        for (int page = 0; page < 4; ++page)
            QTest::addRow("%s", ResultBoxes[page])
                << page << QString::fromLatin1(ResultBoxes[page]) << QStringLiteral("PopupMenu2");
        QTest::newRow("lstHypotheses")
            << 4 << QStringLiteral("lstHypotheses") << QStringLiteral("PopupMenu1");
    }

    void contextMenusOpenOnTheirControls()
    {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(QString, menu);
        // The tab is switched first so the control belongs to the current page; setVisible then
        // makes it visible whatever state the tab widget is in.
        m_form->PageControl2->setCurrentIndex(page);
        auto *area = child<QAbstractScrollArea>(control);
        area->setVisible(true);
        // Only a custom policy routes the right click to the form's own popup, and QTRY_VERIFY
        // polls because the menu may appear through the event loop.
        QCOMPARE(area->contextMenuPolicy(), Qt::CustomContextMenu);
        QMenu *popup = child<QMenu>(menu);
        QVERIFY(!popup->isVisible());
        rightClick(area);
        QTRY_VERIFY(popup->isVisible());
        // Closes the popup so nothing is left showing when cleanup() destroys the form.
        popup->hide();
    }

    void dictationBoxKeepsTheStandardMenu()
    {
        // The default policy means this box keeps the widget's built-in menu rather than
        // PopupMenu2.
        QCOMPARE(m_form->MemoDictation->contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    void loadPutsThePathInTheActiveTab_data()
    {
        QTest::addColumn<int>("page");
        for (int page = 0; page < 4; ++page)
            QTest::addRow("%s", AudioFileBoxes[page]) << page;
    }

    void loadPutsThePathInTheActiveTab()
    {
        QFETCH(int, page);
        QTemporaryDir dir;
        // A space and an accented letter in the name check that the path reaches the edit
        // unchanged apart from native separators.
        const QString path = dir.filePath(QStringLiteral("talk é.mp3"));
        FileDialogRecorder dialogs;
        dialogs.setNextFileName(path);
        m_form->PageControl2->setCurrentIndex(page);
        trigger(QStringLiteral("Load1"));

        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.last().kind, FileDialogKind::Open);
        QCOMPARE(
            dialogs.last().filters,
            (QStringList{
                QStringLiteral("Audio or Video File (*.mp3 *.flac *.wav *.ogg *.webm *.mp4 *.mkv *.avi "
                               "*.mpg *.mpeg *.mov *.wmv *.flv *.ts)"),
                QStringLiteral("Audio File (*.mp3 *.flac *.wav *.ogg *.webm)"),
                QStringLiteral("Video File (*.mp4 *.webm *.mkv *.avi *.mpg *.mpeg *.mov *.wmv *.flv *.ts)"),
                QStringLiteral("Any File (*)")}));
        // Index 0 means the combined audio-or-video filter is the one preselected.
        QCOMPARE(dialogs.last().selectedFilter, 0);
        // Only the current tab's edit gets the path: with page 2, Edit7 holds it while Edit3,
        // Edit4 and Edit10 stay empty.
        for (int other = 0; other < 4; ++other) {
            const QString expected = other == page ? QDir::toNativeSeparators(path) : QString();
            QCOMPARE(child<QLineEdit>(QLatin1String(AudioFileBoxes[other]))->text(), expected);
        }
    }

    // The first dialog offers no name; the second, opened on a different tab, offers the first
    // answer in native form, so the remembered name is shared by all tabs.
    void loadOffersTheLastChosenName()
    {
        FileDialogRecorder dialogs;
        dialogs.setNextFileName(QStringLiteral("/media/first.wav"));
        trigger(QStringLiteral("Load1"));
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDeepgram);
        trigger(QStringLiteral("Load1"));
        QCOMPARE(dialogs.count(), 2);
        QCOMPARE(dialogs.requests().at(0).fileName, QString());
        QCOMPARE(dialogs.requests().at(1).fileName,
                 QDir::toNativeSeparators(QStringLiteral("/media/first.wav")));
    }

    // Load1 stays enabled on the dictation tab but opens no dialog, so the queued name is never
    // used and no edit changes.
    void loadOnTheDictationPageAsksNothing()
    {
        FileDialogRecorder dialogs;
        dialogs.setNextFileName(QStringLiteral("/media/talk.mp3"));
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation);
        QVERIFY(m_form->Load1->isEnabled());
        trigger(QStringLiteral("Load1"));
        QCOMPARE(dialogs.count(), 0);
        for (const char *name : AudioFileBoxes)
            QCOMPARE(child<QLineEdit>(QLatin1String(name))->text(), QString());
    }

    void cancelledDialogsChangeNothing()
    {
        QTemporaryDir dir;
        m_form->Edit4->setText(QStringLiteral("/media/kept.mp3"));
        m_form->MemoAzure->setPlainText(QStringLiteral("text"));
        m_form->PageControl2->setCurrentIndex(TAppForm::PageAzure);
        MessageBoxRecorder boxes;
        FileDialogRecorder dialogs;
        // Two cancels are queued, one taken by Load1 and one by Save1; neither may change Edit4 or
        // show a message box.
        dialogs.setNextCancel();
        dialogs.setNextCancel();
        trigger(QStringLiteral("Load1"));
        trigger(QStringLiteral("Save1"));
        QCOMPARE(dialogs.count(), 2);
        QCOMPARE(m_form->Edit4->text(), QStringLiteral("/media/kept.mp3"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(boxes.count(), 0);
    }

    void saveWritesTheActiveTabsText_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // Result tabs write their text unchanged after Bom. Dictation text has each line ended
        // with CRLF, even the last one, e.g. "one" gives "one\r\n", a blank line gives an extra
        // CRLF, and empty text gives Bom alone.
        QTest::newRow("IBM, empty") << 0 << QString() << Bom;
        QTest::newRow("Azure, accented") << 1 << QStringLiteral("Ça coûte très cher, señor.")
                                         << Bom + QStringLiteral("Ça coûte très cher, señor.").toUtf8();
        QTest::newRow("OpenAI, non-Latin lines")
            << 2 << QStringLiteral("日本語のテキスト\nΕλληνικά и русский\n")
            << Bom + QStringLiteral("日本語のテキスト\nΕλληνικά и русский\n").toUtf8();
        QTest::newRow("Deepgram, no-break space")
            << 3 << QStringLiteral("10\u00A0km") << Bom + QByteArray("10\xC2\xA0km");
        QTest::newRow("dictation, empty") << 4 << QString() << Bom;
        QTest::newRow("dictation, one line") << 4 << QStringLiteral("one") << Bom + QByteArray("one\r\n");
        QTest::newRow("dictation, ended lines")
            << 4 << QStringLiteral("one\ntwo\n") << Bom + QByteArray("one\r\ntwo\r\n");
        QTest::newRow("dictation, blank line and non-Latin")
            << 4 << QStringLiteral("Ελληνικά\n\n中文")
            << Bom + QStringLiteral("Ελληνικά\r\n\r\n中文\r\n").toUtf8();
    }

    void saveWritesTheActiveTabsText()
    {
        QFETCH(int, page);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        // Every other box holds text of its own, which must not end up in the file.
        for (const char *name : ResultBoxes)
            box(name)->setPlainText(QLatin1String(name));
        m_form->MemoDictation->setPlainText(QStringLiteral("dictated"));
        (page < 4 ? box(ResultBoxes[page]) : m_form->MemoDictation)->setPlainText(text);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("transcript.txt"));
        // A longer file already at the path proves the save replaces its whole contents rather
        // than appending or leaving a tail of 'x' bytes.
        QVERIFY(WriteFileBytes(path, QByteArray(200, 'x')));
        m_form->PageControl2->setCurrentIndex(page); // the dictation tab's start-up box goes elsewhere
        MessageBoxRecorder boxes;
        FileDialogRecorder dialogs;
        dialogs.setNextFileName(path);
        trigger(QStringLiteral("Save1"));

        QCOMPARE(ReadFileBytes(path), expected);
        QCOMPARE(boxes.count(), 0);
    }

    // No names are queued, yet both requests are recorded: the result tab and the dictation tab
    // ask with the same filter, suffix and overwrite confirmation.
    void saveOffersOnlyTextFiles()
    {
        FileDialogRecorder dialogs;
        trigger(QStringLiteral("Save1"));
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation);
        trigger(QStringLiteral("Save1"));
        QCOMPARE(dialogs.count(), 2);
        for (const FileDialogRequest &request : dialogs.requests()) {
            QCOMPARE(request.kind, FileDialogKind::Save);
            QCOMPARE(request.filters, QStringList{QStringLiteral("TXT File (*.txt)")});
            QCOMPARE(request.selectedFilter, 0);
            QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
            QVERIFY(request.confirmOverwrite);
        }
    }

    // "meeting" has no extension and is saved as meeting.txt, while "meeting.notes" keeps its own;
    // no bare "meeting" file may be created.
    void saveAddsTxtToANameWithoutExtension()
    {
        QTemporaryDir dir;
        m_form->MemoIBM->setPlainText(QStringLiteral("notes"));
        FileDialogRecorder dialogs;
        dialogs.setNextFileName(dir.filePath(QStringLiteral("meeting")));
        dialogs.setNextFileName(dir.filePath(QStringLiteral("meeting.notes")));
        trigger(QStringLiteral("Save1"));
        trigger(QStringLiteral("Save1"));
        QCOMPARE(ReadFileBytes(dir.filePath(QStringLiteral("meeting.txt"))), Bom + "notes");
        QCOMPARE(ReadFileBytes(dir.filePath(QStringLiteral("meeting.notes"))), Bom + "notes");
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("meeting"))));
        // The dialog offers the name chosen last time.
        QCOMPARE(dialogs.requests().at(1).fileName,
                 QDir::toNativeSeparators(dir.filePath(QStringLiteral("meeting.txt"))));
    }

    // Uses Qt's real dialog instead of the recorder: the timer fires every 10 ms inside the
    // dialog's modal loop, because trigger() does not return until the dialog closes.
    void theRealSaveDialogAddsTheSuffixAndOffersTheLastName()
    {
        QTemporaryDir dir;
        m_form->MemoIBM->setPlainText(QStringLiteral("notes"));
        int shown = 0;
        QStringList filters;
        QString suffix;
        bool confirmsOverwrite = false;
        QStringList offered;
        // Answers each dialog once it is up: a bare name typed the first time, Cancel the second.
        QTimer answer;
        answer.setInterval(10);
        // The lambda captures locals by reference, which holds because the timer is stopped before
        // the function returns.
        connect(&answer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            // Each use builds a new dialog, possibly at the same address: mark the ones answered.
            // Anything else still up (a refused answer, a question) is closed so the test fails
            // instead of waiting for ever.
            if (modal && (!dialog || dialog->property("answered").toBool())) {
                modal->close();
                return;
            }
            if (!dialog)
                return;
            dialog->setProperty("answered", true);
            // The first dialog is recorded and answered with a typed name; the second only reports
            // what it offers and is rejected.
            if (++shown == 1) {
                filters = dialog->nameFilters();
                suffix = dialog->defaultSuffix();
                confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
                // Typed into the name box, as a user does; selectFile() leaves a focused box alone.
                dialog->setDirectory(dir.path());
                // If no box of that name is found the dialog is rejected, so no file is written
                // and the comparisons fail instead of the test blocking.
                auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (!nameBox) {
                    dialog->reject();
                    return;
                }
                nameBox->setFocus();
                nameBox->setText(QStringLiteral("meeting"));
                static_cast<QDialog *>(dialog)->accept(); // as the Save button does
            } else {
                offered = dialog->selectedFiles();
                dialog->reject();
            }
        });
        answer.start();
        trigger(QStringLiteral("Save1"));
        trigger(QStringLiteral("Save1"));
        // Stopped before the checks so no further timeout touches the captured locals.
        answer.stop();

        QCOMPARE(shown, 2);
        QCOMPARE(filters, QStringList{QStringLiteral("TXT File (*.txt)")});
        QCOMPARE(suffix, QStringLiteral("txt"));
        QVERIFY(confirmsOverwrite);
        QCOMPARE(ReadFileBytes(dir.filePath(QStringLiteral("meeting.txt"))), Bom + "notes");
        // The real dialog reports the remembered name with Qt separators, the suffixed full path,
        // unlike the native form the recorder tests compare against.
        QCOMPARE(offered, QStringList{dir.filePath(QStringLiteral("meeting.txt"))});
    }

    void failedSaveShowsTheErrorAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("transcript.txt"));
        const QByteArray old = Bom + QByteArray("the old transcript");
        QVERIFY(WriteFileBytes(path, old));
        // The folder is made read-only so the save must fail; platforms where that cannot be done
        // skip the test with the reason given.
        ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.isReadOnly())
            QSKIP(qPrintable(readOnly.reason()));

        m_form->MemoIBM->setPlainText(QStringLiteral("the new transcript"));
        MessageBoxRecorder boxes;
        FileDialogRecorder dialogs;
        dialogs.setNextFileName(path);
        trigger(QStringLiteral("Save1"));

        // One error box whose text begins with the path and continues with a reason, and the old
        // bytes left intact, so the target is not truncated before the failure.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().kind, DialogKind::Error);
        QCOMPARE(boxes.last().title, QStringLiteral("Voxtrel"));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("Cannot save %1: ").arg(path)),
                 qPrintable(boxes.last().text));
        QCOMPARE(ReadFileBytes(path), old);
    }

    // Each row gives MemoOpenAI's text, selection and the clipboard after one command on "hello
    // world!" with "world" selected and "on the clipboard" copied: Cut, Delete and Paste replace
    // the selection, and Copy puts it on the clipboard.
    void editCommandsActOnTheActiveResultBox_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("Undo") << "U1"
                              << "hello world"
                              << ""
                              << "on the clipboard";
        QTest::newRow("Cut") << "C1"
                             << "hello !"
                             << ""
                             << "world";
        QTest::newRow("Copy") << "C2"
                              << "hello world!"
                              << "world"
                              << "world";
        QTest::newRow("Paste") << "P1"
                               << "hello on the clipboard!"
                               << ""
                               << "on the clipboard";
        QTest::newRow("Delete") << "D1"
                                << "hello !"
                                << ""
                                << "on the clipboard";
        QTest::newRow("Select All") << "S1"
                                    << "hello world!"
                                    << "hello world!"
                                    << "on the clipboard";
    }

    void editCommandsActOnTheActiveResultBox()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(QString, selection);
        QFETCH(QString, clipboard);
        // Every result box starts out the same, so a command that reaches a box other than
        // MemoOpenAI shows up as changed text or selection.
        for (const char *name : ResultBoxes)
            prepareForEditing(box(name));
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
        m_form->PageControl2->setCurrentIndex(TAppForm::PageOpenAI);
        trigger(command);

        QCOMPARE(m_form->MemoOpenAI->toPlainText(), text);
        QCOMPARE(m_form->MemoOpenAI->textCursor().selectedText(), selection);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        for (const char *name : {"MemoIBM", "MemoAzure", "MemoDeepgram"}) {
            QCOMPARE(box(name)->toPlainText(), QStringLiteral("hello world!"));
            QCOMPARE(box(name)->textCursor().selectedText(), QStringLiteral("world"));
        }
    }

    // The command must act on MemoIBM, the box whose menu was opened on the current tab: "world"
    // is removed and goes to the clipboard.
    void cutOnTheIbmTabCutsFromMemoIbm()
    {
        prepareForEditing(m_form->MemoIBM);
        m_form->PageControl2->setCurrentIndex(TAppForm::PageIBM);
        rightClick(m_form->MemoIBM);
        QTRY_VERIFY(child<QMenu>(QStringLiteral("PopupMenu2"))->isVisible());
        trigger(QStringLiteral("C1"));
        child<QMenu>(QStringLiteral("PopupMenu2"))->hide();
        QCOMPARE(m_form->MemoIBM->toPlainText(), QStringLiteral("hello !"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("world"));
    }

    void editCommandsDoNothingOnTheDictationPage_data()
    {
        QTest::addColumn<QString>("command");
        // One row for each of the six edit actions.
        for (const char *command : {"U1", "C1", "C2", "P1", "D1", "S1"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }

    void editCommandsDoNothingOnTheDictationPage()
    {
        QFETCH(QString, command);
        for (const char *name : ResultBoxes)
            prepareForEditing(box(name));
        // MemoDictation is prepared too: even though its tab is current, none of the boxes and not
        // the clipboard may change.
        prepareForEditing(m_form->MemoDictation);
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation);
        trigger(command);

        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));
        for (QPlainTextEdit *edit : {box("MemoIBM"), box("MemoAzure"), box("MemoOpenAI"), box("MemoDeepgram"),
                                     m_form->MemoDictation}) {
            QCOMPARE(edit->toPlainText(), QStringLiteral("hello world!"));
            QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("world"));
        }
    }

    // With no current row Copy1 leaves the clipboard alone; after row 1 is chosen its text, with
    // its non-ASCII letter, replaces the clipboard.
    void copyPutsTheSelectedHypothesis()
    {
        m_form->lstHypotheses->addItems(
            {QStringLiteral("first"), QStringLiteral("zweite Möglichkeit"), QStringLiteral("third")});
        m_form->PageControl2->setCurrentIndex(TAppForm::PageDictation);
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));

        trigger(QStringLiteral("Copy1"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));

        m_form->lstHypotheses->setCurrentRow(1);
        trigger(QStringLiteral("Copy1"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("zweite Möglichkeit"));
    }

    // On the default tab, an empty list makes CopyAll1 clear the clipboard; with three items each
    // one is followed by CRLF, whatever the current row.
    void copyAllPutsEveryHypothesis()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
        trigger(QStringLiteral("CopyAll1"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        m_form->lstHypotheses->addItems(
            {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
        m_form->lstHypotheses->setCurrentRow(2);
        trigger(QStringLiteral("CopyAll1"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first\r\nsecond\r\nthird\r\n"));
    }
};

// Runs each private slot as a test, with init() and cleanup() around it; the moc include supplies
// the meta-object for this Q_OBJECT class defined in the .cpp.
QTEST_MAIN(TextCommandsTest)
#include "tst_textcommands.moc"
