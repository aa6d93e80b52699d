/*
 * Builds the file dialogs and the two context menus, and carries out their commands. The edit
 * commands and the save command work on the result box of the active cloud tab; when the active
 * page is not a cloud tab, the edit commands do nothing and saving takes the dictation box
 * instead. buildTextCommands needs m_cloudTabs and lstHypotheses to exist already, because it
 * attaches the menus to them. A single PopupMenu2 serves every result box.
 */
#include "app/appform.h"
#include "app/textfile.h"
#include "dialogs/errorhandler.h"
#include "dialogs/filedialogs.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

// Loading, saving and the edit commands of the result boxes.

namespace {

// Captions alternate with their pattern lists, all split by '|', and patterns within a list are
// split by ';'. There are four choices, and index 0 is the combined audio-or-video one.
const QString AudioFileFilter = QStringLiteral(
    "Audio or Video File|*.mp3;*.flac;*.wav;*.ogg;*.webm;*.mp4;*.mkv;*.avi;*.mpg;*.mpeg;*.mov;*.wmv;"
    "*.flv;*.ts|Audio File|*.mp3;*.flac;*.wav;*.ogg;*.webm|Video File|*.mp4;*.webm;*.mkv;*.avi;*.mpg;"
    "*.mpeg;*.mov;*.wmv;*.flv;*.ts|Any File|*.*");

// The box's text with its line breaks as line feeds and every other character as typed
// (toPlainText() would turn no-break spaces into plain ones).
QString plainTextOf(const QPlainTextEdit *box)
{
    // The raw text marks a block break as U+2029 and a soft line break as U+2028. Both become
    // '\n', so "a" U+2029 "b" is saved as "a\nb".
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

QAction *addItem(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

void addSeparator(QMenu *menu, const QString &name)
{
    menu->addSeparator()->setObjectName(name);
}

// Shows the menu where a scroll area asked for it: the position is in its viewport.
void attachMenu(QAbstractScrollArea *area, QMenu *menu)
{
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so the connection ends with the menu. Each area maps
    // the position through its own viewport, which lets one menu serve several areas.
    QObject::connect(area, &QWidget::customContextMenuRequested, menu,
                     [area, menu](const QPoint &pos) { menu->popup(area->viewport()->mapToGlobal(pos)); });
}

} // namespace

void TAppForm::buildTextCommands()
{
    // The dialogs live as long as the window, so the last chosen name stays between uses.
    OpenDialog1 = new FileDialog(FileDialogKind::Open, this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SaveDialog1 = new FileDialog(FileDialogKind::Save, this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    connect(addItem(PopupMenu2, QStringLiteral("U1"), QStringLiteral("Undo")), &QAction::triggered, this,
            &TAppForm::U1Click);
    addSeparator(PopupMenu2, QStringLiteral("N4"));
    connect(addItem(PopupMenu2, QStringLiteral("C1"), QStringLiteral("Cut")), &QAction::triggered, this,
            &TAppForm::C1Click);
    connect(addItem(PopupMenu2, QStringLiteral("C2"), QStringLiteral("Copy")), &QAction::triggered, this,
            &TAppForm::C2Click);
    connect(addItem(PopupMenu2, QStringLiteral("P1"), QStringLiteral("Paste")), &QAction::triggered, this,
            &TAppForm::P1Click);
    connect(addItem(PopupMenu2, QStringLiteral("D1"), QStringLiteral("Delete")), &QAction::triggered, this,
            &TAppForm::D1Click);
    addSeparator(PopupMenu2, QStringLiteral("N5"));
    connect(addItem(PopupMenu2, QStringLiteral("S1"), QStringLiteral("Select All")), &QAction::triggered,
            this, &TAppForm::S1Click);
    // The shared menu's commands act on activeResultBox(), the box of the active page. They do not
    // look at which widget asked for the menu.
    for (const CloudTab &tab : m_cloudTabs)
        attachMenu(tab.resultBox, PopupMenu2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(addItem(PopupMenu1, QStringLiteral("Copy1"), QStringLiteral("Copy")), &QAction::triggered, this,
            &TAppForm::Copy1Click);
    connect(addItem(PopupMenu1, QStringLiteral("CopyAll1"), QStringLiteral("Copy All")), &QAction::triggered,
            this, &TAppForm::CopyAll1Click);
    attachMenu(lstHypotheses, PopupMenu1);
}

QPlainTextEdit *TAppForm::activeResultBox() const
{
    // Null for any page without a cloud tab, so every caller checks it before use.
    const CloudTab *tab = cloudTab(activePage());
    return tab ? tab->resultBox : nullptr;
}

void TAppForm::Load1Click()
{
    const CloudTab *tab = cloudTab(activePage());
    if (!tab)
        return;
    // Filter and index are set again before each run, so the dialog opens on the combined entry.
    OpenDialog1->setFilter(AudioFileFilter);
    OpenDialog1->setFilterIndex(0);
    if (OpenDialog1->execute())
        tab->audioFileBox->setText(OpenDialog1->fileName());
}

void TAppForm::Save1Click()
{
    SaveDialog1->setDefaultExt(QStringLiteral("txt"));
    SaveDialog1->setFilter(QStringLiteral("TXT File|*.txt"));
    SaveDialog1->setFilterIndex(0);
    if (!SaveDialog1->execute())
        return;

    // Only a confirmed file name leads here; a cancelled dialog returns above without reading any
    // text.
    QString text;
    if (const QPlainTextEdit *box = activeResultBox())
        text = plainTextOf(box);
    else
        text = JoinLinesWithCrLf(TextLines(plainTextOf(MemoDictation)));
    const QString path = SaveDialog1->fileName();
    RunGuarded([&] { SaveUtf8TextWithBom(path, text); });
}

void TAppForm::U1Click()
{
    if (QPlainTextEdit *box = activeResultBox())
        box->undo();
}

void TAppForm::C1Click()
{
    if (QPlainTextEdit *box = activeResultBox())
        box->cut();
}

void TAppForm::C2Click()
{
    if (QPlainTextEdit *box = activeResultBox())
        box->copy();
}

void TAppForm::P1Click()
{
    if (QPlainTextEdit *box = activeResultBox())
        box->paste();
}

void TAppForm::D1Click()
{
    if (QPlainTextEdit *box = activeResultBox()) {
        // A copy of the cursor removes the selection and is then put back, so the view shows the
        // new cursor position. With no selection, nothing is removed.
        QTextCursor cursor = box->textCursor();
        cursor.removeSelectedText();
        box->setTextCursor(cursor);
    }
}

void TAppForm::S1Click()
{
    if (QPlainTextEdit *box = activeResultBox())
        box->selectAll();
}

void TAppForm::Copy1Click()
{
    const QList<QListWidgetItem *> selected = lstHypotheses->selectedItems();
    // Only the first selected hypothesis is copied. With nothing selected, the clipboard keeps
    // what it had.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.constFirst()->text());
}

void TAppForm::CopyAll1Click()
{
    QStringList texts;
    // Every row is taken in list order, whether selected or not.
    for (int row = 0; row < lstHypotheses->count(); ++row)
        texts.append(lstHypotheses->item(row)->text());
    QGuiApplication::clipboard()->setText(JoinLinesWithCrLf(texts));
}
