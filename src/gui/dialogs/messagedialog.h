#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum class DialogKind
{
    Warning,
    Error,
    Information,
    Confirmation,
    Plain
};

// Standard buttons, in the order in which a dialog creates them.
enum class DialogButton
{
    Yes,
    No,
    OK,
    Cancel,
    Abort,
    Retry,
    Ignore,
    All,
    NoToAll,
    YesToAll,
    Help,
    Close
};
using DialogButtons = std::vector<DialogButton>;

// Modal results, with the values the platform has always used.
enum DialogResult : int
{
    ResultNone = 0,
    ResultOK = 1,
    ResultCancel = 2,
    ResultAbort = 3,
    ResultRetry = 4,
    ResultIgnore = 5,
    ResultYes = 6,
    ResultNo = 7,
    ResultClose = 8,
    ResultHelp = 9,
    ResultAll = 12,
    ResultNoToAll = 13,
    ResultYesToAll = 14,
};

int ResultOf(DialogButton button);

// One message box as it would be shown: buttons in creation order, each with the caption it shows.
struct MessageDialogRequest
{
    QString text;
    DialogKind kind = DialogKind::Plain;
    QString title;
    DialogButtons buttons;
    QStringList captions;
};

// Replaces the modal box; tests answer boxes in advance with it. An empty function restores the box.
// Returns the answerer it replaces, so that answerers can nest.
using MessageDialogAnswerer = std::function<int(const MessageDialogRequest &)>;
MessageDialogAnswerer SetMessageDialogAnswerer(MessageDialogAnswerer answerer);

// Shows a modal message box and returns the result code of the button that closed it.
// The n-th caption goes to the n-th button present; extra captions are ignored.
int CustomMessageDialog(const QString &text, DialogKind kind, const DialogButtons &buttons,
                        const QString &title, const QStringList &captions);

// A box with one OK button.
void ShowMessageBox(const QString &text, const QString &title, DialogKind kind);
