/*
 * Builds the feedback dialog and the clickable choice panels it uses, then posts the feedback from
 * a coroutine. ChoicePanel is a framed row with an icon and a caption. It emits clicked on a mouse
 * release inside it or on Space, Return or Enter, and it recolours itself from the application
 * palette when chosen. TFeedbackForm lays out two such panels, a capped message box, an optional
 * address line and a Send button, and its panel clicks go through choose, which marks one panel
 * and clears the other. Send holds a JobControl scope while it checks the input, posts the fields
 * and reports the outcome. The destructor, done and closeEvent all call finishNow on that same
 * JobControl, and Send checks isStopRequested after the post.
 */
#include "maker/feedbackform.h"

#include "app/endpoints.h"
#include "app/icons.h"
#include "dialogs/messagedialog.h"
#include "jobs/jobcontrol.h"
#include "localisation/translation.h"
#include "maker/feedback.h"
#include "maker/makerexchange.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Enforced by the textChanged handler and counted in QString units, so size() decides when the box
// is over the limit.
constexpr int MaxMessageLength = 10000;
// Given to QLineEdit::setMaxLength, so the address line refuses input beyond this many characters.
constexpr int MaxAddressLength = 100;

// Sizes are set in pixels, not points.
QFont tahoma(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// StrongFocus lets Tab reach the panel so keyPressEvent can choose it. Auto-filled background is
// needed for the Window colour set by setChosen to be painted.
ChoicePanel::ChoicePanel(const QString &objectName, const QString &iconName, QWidget *parent) : QFrame(parent)
{
    setObjectName(objectName);
    setFrameShape(QFrame::Panel);
    setLineWidth(1);
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setFont(tahoma(16));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_image = new QLabel;
    m_image->setFixedSize(32, 32);
    m_image->setScaledContents(true);
    // The pixmap is asked for at 32×32, the label's fixed size, so setScaledContents has nothing
    // to stretch.
    m_image->setPixmap(AppIcon(iconName).pixmap(QSize(32, 32)));
    m_caption = new QLabel;
    m_caption->setTextFormat(Qt::PlainText);
    row->addWidget(m_image);
    row->addWidget(m_caption, 1, Qt::AlignCenter);
    // Gives a new panel its plain look: Button background, raised frame and no "chosen"
    // description.
    setChosen(false);
}

void ChoicePanel::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    // The accessible name follows the visible caption, so a screen reader hears the translated
    // text.
    setAccessibleName(caption);
}

QString ChoicePanel::caption() const
{
    return m_caption->text();
}

void ChoicePanel::setChosen(bool chosen)
{
    m_chosen = chosen;
    // Colours come from the application palette rather than the panel's own, so switching back and
    // forth never builds on an earlier choice's colours.
    const QPalette system = QApplication::palette();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, system.color(chosen ? QPalette::Highlight : QPalette::Button));
    palette.setColor(QPalette::WindowText,
                     system.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(palette);
    setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
    // A screen reader hears "chosen" only on the chosen panel; the plain panel has an empty
    // description.
    setAccessibleDescription(chosen ? QStringLiteral("chosen") : QString());
}

void ChoicePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the panel counts. A press that is dragged off the panel and released
    // outside chooses nothing.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

void ChoicePanel::keyPressEvent(QKeyEvent *event)
{
    // These three keys act as a click and are consumed. All other keys go to QFrame as usual.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

// The dialog is fixed-size and shows a close button. The JobControl is a child of the form, so it
// is deleted with the form.
TFeedbackForm::TFeedbackForm(const AppIdentity &identity, const HttpClient::Options &client, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint),
      m_identity(identity), m_client(client)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    setFont(tahoma(11));
    setFixedSize(525, 326);
    m_control = new JobControl(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto *choices = new QWidget;
    choices->setObjectName(QStringLiteral("Panel3"));
    choices->setFixedHeight(46);
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 3, 0, 3);
    choiceRow->setSpacing(6);
    Panel4 = new ChoicePanel(QStringLiteral("Panel4"), QStringLiteral("like"));
    Panel5 = new ChoicePanel(QStringLiteral("Panel5"), QStringLiteral("dislike"));
    // Panel5 is fixed at 256 px, and Panel4's stretch factor of 1 takes the rest of the row.
    Panel5->setFixedWidth(256);
    // Image1 and Image2 are the icon labels inside the panels. They are owned by the panels and
    // only renamed here.
    Image1 = Panel4->image();
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = Panel5->image();
    Image2->setObjectName(QStringLiteral("Image2"));
    choiceRow->addWidget(Panel4, 1);
    choiceRow->addWidget(Panel5);
    layout->addWidget(choices);

    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma(16));
    Label2 = new QLabel;
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(tahoma(13, true));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(tahoma(13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus on to the next widget instead of typing a tab character into the message.
    Memo1->setTabChangesFocus(true);
    Label2->setBuddy(Memo1);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Memo1, 1);

    auto *addressRow = new QWidget;
    addressRow->setObjectName(QStringLiteral("Panel1"));
    addressRow->setFixedHeight(30);
    auto *addressLayout = new QHBoxLayout(addressRow);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    Label3 = new QLabel;
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(tahoma(13));
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(tahoma(13));
    Edit1->setMaxLength(MaxAddressLength);
    Label3->setBuddy(Edit1);
    addressLayout->addWidget(Label3);
    addressLayout->addWidget(Edit1, 1);
    layout->addWidget(addressRow);

    auto *buttonRow = new QWidget;
    buttonRow->setObjectName(QStringLiteral("Panel2"));
    buttonRow->setFixedHeight(40);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 3, 0, 3);
    BitBtn1 = new QPushButton;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(tahoma(13, true));
    BitBtn1->setFixedSize(180, 34);
    BitBtn1->setIcon(AppIcon(QStringLiteral("feedback")));
    BitBtn1->setIconSize(QSize(22, 22));
    // Without auto-default, Return in the address line does not press Send.
    BitBtn1->setAutoDefault(false);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(BitBtn1);
    layout->addWidget(buttonRow);

    // The message box comes first in the tab order.
    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, Panel4);
    setTabOrder(Panel4, Panel5);
    // Setting focus before the form is shown makes the message box the focus widget once the form
    // appears.
    Memo1->setFocus();

    connect(Panel4, &ChoicePanel::clicked, this, &TFeedbackForm::Image1Click);
    connect(Panel5, &ChoicePanel::clicked, this, &TFeedbackForm::Image2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    // No more than the box takes, however the text came in (typed or pasted).
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText fires textChanged again, but the text is then exactly at the limit, so the
        // handler does not recurse. For example, pasting text that makes 10,050 characters keeps
        // the first 10,000 and puts the cursor after the last one.
        if (Memo1->toPlainText().size() > MaxMessageLength) {
            QTextCursor cursor = Memo1->textCursor();
            Memo1->setPlainText(Memo1->toPlainText().left(MaxMessageLength));
            cursor.setPosition(MaxMessageLength);
            Memo1->setTextCursor(cursor);
        }
    });

    FormCreate();
}

TFeedbackForm::~TFeedbackForm()
{
    // Ends any pending send job before the form's widgets go away.
    m_control->finishNow();
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(m_identity.productName + QLatin1Char(' ') + LookupTranslation(QStringLiteral("feedback")));
    Label1->setText(LookupTranslation(QStringLiteral("We would really appreciate your feedback.")));
    Label2->setText(LookupTranslation(QStringLiteral("What did you like or dislike?")));
    Label3->setText(LookupTranslation(QStringLiteral("Include my e-mail:")));
    BitBtn1->setText(LookupTranslation(QStringLiteral("Send")));
    Panel4->setCaption(LookupTranslation(QStringLiteral("I like it!")));
    Panel5->setCaption(LookupTranslation(QStringLiteral("I dislike it!")));
}

// setChosen is called only when a panel's state actually changes.
void TFeedbackForm::choose(ChoicePanel *chosen, ChoicePanel *other)
{
    if (!chosen->isChosen())
        chosen->setChosen(true);
    if (other->isChosen())
        other->setChosen(false);
}

void TFeedbackForm::Image1Click()
{
    choose(Panel4, Panel5);
}

void TFeedbackForm::Image2Click()
{
    choose(Panel5, Panel4);
}

QString TFeedbackForm::feedbackText() const
{
    QString choice;
    // If both panels are somehow chosen, Panel4 wins. If neither is chosen, FeedbackText gets an
    // empty choice. The untranslated phrase goes along with the caption the user saw.
    if (Panel4->isChosen())
        choice = ChoiceLine(QStringLiteral("I like it!"), Panel4->caption());
    else if (Panel5->isChosen())
        choice = ChoiceLine(QStringLiteral("I dislike it!"), Panel5->caption());
    return FeedbackText(choice, FeedbackMessage(Memo1->toPlainText()));
}

bool TFeedbackForm::isSending() const
{
    return m_control->isBusy();
}

void TFeedbackForm::BitBtn1Click()
{
    // The returned task is not awaited here; the send carries on by itself.
    Send();
}

QCoro::Task<> TFeedbackForm::Send()
{
    // The scope lives in the coroutine frame, so it is held across the co_await until Send
    // returns. Nothing runs when it is not acquired.
    JobControl::Scope scope(*m_control);
    if (!scope.acquired())
        co_return;

    // A message that FeedbackMessage reduces to nothing only beeps and refocuses the box; nothing
    // is posted.
    if (FeedbackMessage(Memo1->toPlainText()).isEmpty()) {
        Memo1->setFocus();
        QApplication::beep();
        co_return;
    }
    const QString email = Edit1->text().trimmed();
    // The address is optional. An empty one skips validation, while a non-empty invalid one stops
    // the send with an error box.
    if (!email.isEmpty() && !IsValidEmailAddress(email)) {
        Edit1->setFocus();
        ShowMessageBox(LookupTranslation(QStringLiteral("Invalid e-mail address!")),
                       LookupTranslation(QStringLiteral("Failure")), DialogKind::Error);
        co_return;
    }

    // Feedback carries the user's words and address: https only, never retried in the clear.
    const QString address = Endpoints::MakerAddress(QStringLiteral("https"), Endpoints::MakerFeedbackPath);
    const QStringList fields =
        FeedbackFields(m_identity.caption, m_identity.versionText, feedbackText(), email);
    const HttpClient::Options client = m_client;
    // The wait cursor and the disabled button last only for the post. Both are restored whether an
    // answer came back or an HttpError was thrown.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    BitBtn1->setEnabled(false);
    bool delivered = false;
    try {
        const QString answer =
            co_await PostFormFieldsOffThread(address, fields, FeedbackTimeoutMs, client, *m_control);
        delivered = FeedbackDelivered(answer);
    } catch (const HttpError &) {
        delivered = false;
    }
    QGuiApplication::restoreOverrideCursor();
    BitBtn1->setEnabled(true);
    // When a stop was requested during the post, no message box is shown and close is not called.
    if (m_control->isStopRequested())
        co_return; // the form is closing

    if (delivered) {
        ShowMessageBox(LookupTranslation(QStringLiteral("Your feedback is received.")) +
                           QStringLiteral("\r\r") + LookupTranslation(QStringLiteral("Thank you!")),
                       LookupTranslation(QStringLiteral("Success")), DialogKind::Information);
        // The form closes only after a delivered post; after a failure it stays open so the user
        // can try again.
        close();
    } else {
        ShowMessageBox(
            LookupTranslation(QStringLiteral("Something went wrong. Your feedback could not be delivered.")) +
                QStringLiteral("\r\r") + LookupTranslation(QStringLiteral("Please try again later.")),
            LookupTranslation(QStringLiteral("Failure")), DialogKind::Error);
    }
}

void TFeedbackForm::done(int result)
{
    // Reject from Escape, accept and any other path through done end the job before the dialog
    // finishes.
    m_control->finishNow();
    QDialog::done(result);
}

void TFeedbackForm::closeEvent(QCloseEvent *event)
{
    // Covers the title-bar close button, which goes through closeEvent rather than done.
    m_control->finishNow();
    QDialog::closeEvent(event);
}
