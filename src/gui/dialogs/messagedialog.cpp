/*
 * Builds message boxes from a list of standard buttons and optional captions, and reports the
 * pressed button as a DialogResult code. CustomMessageDialog turns its arguments into a
 * MessageDialogRequest through buildRequest, which orders the buttons by creationOrder and pairs
 * each one with a caption. The request then goes to the installed answerer, if there is one, or
 * else to showModal, which builds a QMessageBox and maps the clicked button back through ResultOf.
 * The answerer is one function-local static shared by every call.
 */
#include "dialogs/messagedialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// Buttons always appear in this order, whatever order the caller lists them in. Captions are
// matched by position in this order, so for {No, Yes} the first caption labels Yes.
constexpr std::array creationOrder{DialogButton::Yes,      DialogButton::No,    DialogButton::OK,
                                   DialogButton::Cancel,   DialogButton::Abort, DialogButton::Retry,
                                   DialogButton::Ignore,   DialogButton::All,   DialogButton::NoToAll,
                                   DialogButton::YesToAll, DialogButton::Help,  DialogButton::Close};

MessageDialogAnswerer &answerer()
{
    static MessageDialogAnswerer current;
    return current;
}

// The role tells QMessageBox where to place each button in its button row.
QMessageBox::ButtonRole roleOf(DialogButton button)
{
    switch (button) {
    case DialogButton::Yes:
    case DialogButton::All:
    case DialogButton::YesToAll:
        return QMessageBox::YesRole;
    case DialogButton::No:
    case DialogButton::NoToAll:
        return QMessageBox::NoRole;
    case DialogButton::OK:
    case DialogButton::Retry:
    case DialogButton::Ignore:
        return QMessageBox::AcceptRole;
    case DialogButton::Cancel:
    case DialogButton::Abort:
    case DialogButton::Close:
        return QMessageBox::RejectRole;
    case DialogButton::Help:
        return QMessageBox::HelpRole;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::InvalidRole;
}

// '&' marks the mnemonic letter; OK and Cancel carry none.
QString standardCaption(DialogButton button)
{
    switch (button) {
    case DialogButton::Yes:
        return QStringLiteral("&Yes");
    case DialogButton::No:
        return QStringLiteral("&No");
    case DialogButton::OK:
        return QStringLiteral("OK");
    case DialogButton::Cancel:
        return QStringLiteral("Cancel");
    case DialogButton::Abort:
        return QStringLiteral("&Abort");
    case DialogButton::Retry:
        return QStringLiteral("&Retry");
    case DialogButton::Ignore:
        return QStringLiteral("&Ignore");
    case DialogButton::All:
        return QStringLiteral("&All");
    case DialogButton::NoToAll:
        return QStringLiteral("N&o to All");
    case DialogButton::YesToAll:
        return QStringLiteral("Yes to &All");
    case DialogButton::Help:
        return QStringLiteral("&Help");
    case DialogButton::Close:
        return QStringLiteral("&Close");
    }
    return {};
}

QMessageBox::Icon iconOf(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    case DialogKind::Plain:
        return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// The requested buttons in creation order, each paired with the caption it will carry.
MessageDialogRequest buildRequest(const QString &text, DialogKind kind, const DialogButtons &requested,
                                  const QString &title, const QStringList &captions)
{
    // Buttons and captions start empty and are filled in creation order below.
    MessageDialogRequest request{text, kind, title, {}, {}};
    for (DialogButton button : creationOrder) {
        // Iterating creationOrder instead of the request means a button listed twice appears only
        // once.
        if (std::find(requested.begin(), requested.end(), button) == requested.end())
            continue;
        const auto index = static_cast<qsizetype>(request.buttons.size());
        request.buttons.push_back(button);
        // Example: requested {No, Yes} with captions {"Ja"} gives Yes captioned "Ja" and No
        // captioned "&No".
        request.captions.append(index < captions.size() ? captions.at(index) : standardCaption(button));
    }
    return request;
}

int showModal(const MessageDialogRequest &request)
{
    // Messages break lines with a bare carriage return, which a label would not show.
    QString text = request.text;
    // "\r\n" is replaced first, so the pair becomes one line break and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(iconOf(request.kind), request.title, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Plain text, so any markup in a message is shown literally.
    box.setTextFormat(Qt::PlainText);
    // Each created widget is paired with its enum value, so the clicked widget can be turned back
    // into a result code.
    std::vector<std::pair<QAbstractButton *, DialogButton>> shown;
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        QPushButton *button =
            box.addButton(request.captions.at(static_cast<qsizetype>(i)), roleOf(request.buttons[i]));
        shown.emplace_back(button, request.buttons[i]);
    }
    box.exec();
    for (const auto &[button, kind] : shown) {
        if (box.clickedButton() == button)
            return ResultOf(kind);
    }
    // Closed by Escape or the title bar: the platform reports Cancel.
    return ResultCancel;
}

} // namespace

int ResultOf(DialogButton button)
{
    switch (button) {
    case DialogButton::Yes:
        return ResultYes;
    case DialogButton::No:
        return ResultNo;
    case DialogButton::OK:
        return ResultOK;
    case DialogButton::Cancel:
        return ResultCancel;
    case DialogButton::Abort:
        return ResultAbort;
    case DialogButton::Retry:
        return ResultRetry;
    case DialogButton::Ignore:
        return ResultIgnore;
    case DialogButton::All:
        return ResultAll;
    case DialogButton::NoToAll:
        return ResultNoToAll;
    case DialogButton::YesToAll:
        return ResultYesToAll;
    case DialogButton::Help:
        return ResultHelp;
    case DialogButton::Close:
        return ResultClose;
    }
    return ResultNone;
}

MessageDialogAnswerer SetMessageDialogAnswerer(MessageDialogAnswerer newAnswerer)
{
    // std::exchange hands back the previous answerer, so a caller can restore it when done.
    return std::exchange(answerer(), std::move(newAnswerer));
}

int CustomMessageDialog(const QString &text, DialogKind kind, const DialogButtons &buttons,
                        const QString &title, const QStringList &captions)
{
    const MessageDialogRequest request = buildRequest(text, kind, buttons, title, captions);
    // The answerer sees the request after ordering and caption matching, exactly as the box would
    // show it.
    if (answerer())
        return answerer()(request);
    return showModal(request);
}

void ShowMessageBox(const QString &text, const QString &title, DialogKind kind)
{
    // The result is discarded, since OK is the only button.
    CustomMessageDialog(text, kind, {DialogButton::OK}, title, {});
}
