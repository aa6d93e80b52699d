#pragma once

#include "app/identity.h"
#include "platform/httpclient.h"

#include <QDialog>
#include <QFrame>
#include <qcoro/qcorotask.h>

class JobControl;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A panel that works as a choice button: plain or chosen, chosen by a click or by the keyboard.
class ChoicePanel : public QFrame
{
    Q_OBJECT

public:
    ChoicePanel(const QString &objectName, const QString &iconName, QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    QLabel *image() const { return m_image; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_image;
    QLabel *m_caption;
    bool m_chosen = false;
};

// The feedback form: a liking or disliking choice, a message and an optional reply address,
// sent to the maker's service over https.
class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    TFeedbackForm(const AppIdentity &identity, const HttpClient::Options &client, QWidget *parent = nullptr);
    ~TFeedbackForm() override;

    // The text the feedback field carries, from the choice and the message box as they stand.
    QString feedbackText() const;
    bool isSending() const;

    ChoicePanel *Panel4 = nullptr;
    ChoicePanel *Panel5 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

public Q_SLOTS:
    void Image1Click();
    void Image2Click();
    void BitBtn1Click();
    void done(int result) override;

public:
    // The Send command as a job: checks, the post, then the message. Returns when it is all over.
    QCoro::Task<> Send();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void choose(ChoicePanel *chosen, ChoicePanel *other);

    AppIdentity m_identity;
    HttpClient::Options m_client;
    JobControl *m_control = nullptr;
};
