/*
 * Shows the language chooser and, when a different language is confirmed, restarts the application
 * with it. The constructor builds the widgets in buildControls, then FormCreate translates the
 * captions and fills the combo box with the built-in language and each language file, kept sorted
 * by addLanguage. Each item carries its file name and image name as item data. ComboBox1Change
 * reads the selected file's translator line into the read-only box. BitBtn1Click compares the
 * selection with m_languageAtOpen to choose between simply closing and the restart path in
 * startRestart.
 */
#include "localisation/translateform.h"

#include "app/appform.h"
#include "app/endpoints.h"
#include "dialogs/errorhandler.h"
#include "dialogs/messagedialog.h"
#include "dialogs/webpage.h"
#include "localisation/flags.h"
#include "localisation/languagefiles.h"
#include "localisation/translation.h"
#include "platform/restartscript.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Who wrote the texts the application speaks without a language file.
const QString BuiltInTranslator = QStringLiteral("Kestrova");

QFont tahoma(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

// Alphabetical without regard to case, as a sorted list shows its items.
bool comesBefore(const QString &a, const QString &b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    // Case is used only to break ties. Example: "Czech" comes before "dutch", and "ABC" comes
    // before "abc" because 'A' sorts below 'a'.
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the label, so pressing and then dragging off it cancels the
    // click. onClick may be empty, in which case nothing happens.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    // The base handler runs whether or not the click fired.
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && onClick) {
        onClick();
        // Activation keys are consumed; every other key goes on to QLabel.
        return;
    }
    QLabel::keyPressEvent(event);
}

TTranslateForm::TTranslateForm(TAppForm *appForm) : QDialog(appForm), m_appForm(appForm)
{
    setObjectName(QStringLiteral("TranslateForm"));
    // CustomizeWindowHint limits the title bar to the title and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(tahoma(11));
    buildControls();
    // FormCreate needs the widgets that buildControls creates, so it must come second.
    FormCreate();
}

void TTranslateForm::buildControls()
{
    Label1 = new QLabel(QStringLiteral("User Interface Language:"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma(16));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFont(tahoma(13));
    ComboBox1->setFixedWidth(350);
    ComboBox1->setIconSize(QSize(16, 11));
    Label1->setBuddy(ComboBox1);

    Label2 = new QLabel(QStringLiteral("Translated by:"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(tahoma(16));
    // The text shown first is replaced by ComboBox1Change once FormCreate picks the current item.
    RichEdit1 = new QPlainTextEdit(BuiltInTranslator);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setFont(tahoma(16));
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setFixedSize(350, 130);
    QPalette face = RichEdit1->palette();
    // The read-only box takes the window colour as its base, so it reads as part of the form.
    face.setColor(QPalette::Base, palette().color(QPalette::Window));
    RichEdit1->setPalette(face);
    Label2->setBuddy(RichEdit1);

    auto *choice = new QGridLayout;
    choice->setContentsMargins(8, 8, 9, 9);
    choice->setHorizontalSpacing(8);
    choice->setVerticalSpacing(8);
    choice->setColumnMinimumWidth(0, 247);
    choice->addWidget(Label1, 0, 0, Qt::AlignVCenter);
    choice->addWidget(ComboBox1, 0, 1);
    choice->addWidget(Label2, 1, 0, Qt::AlignTop);
    choice->addWidget(RichEdit1, 1, 1);

    Panel2 = new QFrame;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(1); // the line above the button strip
    Panel2->setBackgroundRole(QPalette::Mid);
    Panel2->setAutoFillBackground(true);

    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(45);
    Label3 = new LinkLabel(QStringLiteral("Contribute to Translation"));
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont linkFont = tahoma(16);
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette link = Label3->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label3->setPalette(link);
    Label3->setToolTip(Endpoints::TranslationUrl());
    // Label3 becomes a child of this dialog through Panel1's layout, so the captured this outlives
    // the label.
    Label3->onClick = [this] { Label3Click(); };
    BitBtn1 = new QPushButton(QStringLiteral("OK"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *button : {BitBtn1, BitBtn2}) {
        button->setFont(tahoma(16));
        button->setMinimumSize(165, 33);
    }
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(8, 6, 9, 6);
    strip->setSpacing(20);
    strip->addWidget(Label3, 0, Qt::AlignVCenter);
    strip->addStretch(1);
    strip->addWidget(BitBtn1);
    strip->addWidget(BitBtn2);

    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addLayout(choice);
    window->addStretch(1);
    window->addWidget(Panel2);
    window->addWidget(Panel1);
    // Never smaller than designed; larger when the fonts need it.
    window->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(622, 227);

    // currentIndexChanged carries an index that the zero-argument slot ignores.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TTranslateForm::ComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TTranslateForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TTranslateForm::BitBtn2Click);
}

void TTranslateForm::FormCreate()
{
    setWindowTitle(LookupTranslation(QStringLiteral("Language")));
    Label1->setText(LookupTranslation(QStringLiteral("User Interface Language:")));
    Label2->setText(LookupTranslation(QStringLiteral("Translated by:")));
    BitBtn1->setText(LookupTranslation(QStringLiteral("OK")));
    BitBtn2->setText(LookupTranslation(QStringLiteral("Cancel")));
    Label3->setText(LookupTranslation(QStringLiteral("Contribute to Translation")));
    // Accessible names are copied from the captions after translation, so they follow the chosen
    // language.
    ComboBox1->setAccessibleName(Label1->text());
    RichEdit1->setAccessibleName(Label2->text());
    Label3->setAccessibleName(Label3->text());
    Label3->setAccessibleDescription(Endpoints::TranslationUrl());

    // The blocker stops each insertion from firing ComboBox1Change; it is called once explicitly
    // after the current item is chosen.
    const QSignalBlocker quiet(ComboBox1);
    // The built-in language's empty file name is what marks it as English in ComboBox1Change,
    // BitBtn1Click and startRestart.
    addLanguage(BuiltInLanguage, QString());
    for (const QString &file : LanguageFileList())
        addLanguage(LanguageNameOf(file), file);
    // The loaded file's own item, even when its name is empty (Xlang.txt); else English.
    const QString loaded =
        LoadedLanguageFile().isEmpty() ? QString() : QFileInfo(LoadedLanguageFile()).fileName();
    // Items store bare file names, so only the file part of the loaded path is searched for.
    const int current = loaded.isEmpty() ? -1 : ComboBox1->findData(loaded, FileNameRole);
    // Falls back to the built-in item when no file is loaded or the loaded file has no item.
    ComboBox1->setCurrentIndex(current >= 0 ? current : ComboBox1->findText(BuiltInLanguage));
    ComboBox1Change();
    // Kept so that BitBtn1Click can tell whether the choice changed.
    m_languageAtOpen = ComboBox1->currentData(FileNameRole).toString();
}

void TTranslateForm::addLanguage(const QString &name, const QString &fileName)
{
    int at = 0;
    // Advances past every item that the new name does not sort before, so an equal name goes after
    // the existing one. Example: "French" inserted into [English, German] stops at German, at
    // index 1.
    while (at < ComboBox1->count() && !comesBefore(name, ComboBox1->itemText(at)))
        ++at;
    const QString image = FlagImageName(name);
    ComboBox1->insertItem(at, FlagPicture(image), name);
    ComboBox1->setItemData(at, fileName, FileNameRole);
    ComboBox1->setItemData(at, image, ImageNameRole);
}

void TTranslateForm::ComboBox1Change()
{
    const QString fileName = ComboBox1->currentData(FileNameRole).toString();
    QString translators;
    if (fileName.isEmpty()) {
        translators = BuiltInTranslator;
    } else if (const std::optional<QStringList> lines =
                   ReadLanguageFile(QDir(LanguagesFolder()).filePath(fileName))) {
        // The comma-separated names each get their own line. Example: "Ann, Bo" is shown as "Ann"
        // and "Bo" on two lines.
        translators = LookupTranslationIn(QStringLiteral("INFO:Translated By"), *lines);
    }
    QStringList names;
    if (!translators.isEmpty()) {
        for (const QString &name : translators.split(QLatin1Char(',')))
            names.append(name.trimmed());
    }
    RichEdit1->setPlainText(names.join(QLatin1Char('\n')));
}

void TTranslateForm::BitBtn1Click()
{
    // An unchanged choice just closes, with no restart question.
    if (ComboBox1->currentData(FileNameRole).toString() == m_languageAtOpen) {
        accept();
        return;
    }
    const int answer = CustomMessageDialog(
        LookupTranslation(QStringLiteral("Restart Application?")), DialogKind::Confirmation,
        {DialogButton::Yes, DialogButton::No}, LookupTranslation(QStringLiteral("Confirmation")),
        {LookupTranslation(QStringLiteral("Yes")), LookupTranslation(QStringLiteral("No"))});
    // No, closing the box, or a failed restart leaves the chooser open.
    if (answer != ResultYes || !startRestart())
        return;
    // The script waits for this process to end before it starts the next one.
    accept();
    // The main form is closed before the event loop quits.
    m_appForm->close();
    QCoreApplication::quit();
}

bool TTranslateForm::startRestart()
{
    const QString fileName = ComboBox1->currentData(FileNameRole).toString();
    const AppIdentity &identity = m_appForm->identity();
    try {
        // The built-in language is passed as its name plus the language file suffix, not as an
        // empty name.
        m_appForm->SetLanguageFile(fileName.isEmpty() ? BuiltInLanguage + LanguageFileSuffix : fileName);
        // The script is only started after it has been written; WriteRestartScript may throw,
        // which is caught below.
        const QString script = WriteRestartScript(identity.dataFolder, identity.executablePath);
        if (!StartRestartScript(script, identity.dataFolder)) {
            ShowGeneralError(QStringLiteral("The application could not be started again by %1")
                                 .arg(QDir::toNativeSeparators(script)));
            return false;
        }
    } catch (const std::exception &error) {
        ShowGeneralError(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void TTranslateForm::BitBtn2Click()
{
    // Cancel keeps the language unchanged.
    reject();
}

void TTranslateForm::Label3Click()
{
    OpenWebPage(Endpoints::TranslationUrl());
}
