/*
 * Exercises the feedback form against MakerFake, a fake server that answers chosen paths over
 * HTTPS or plain HTTP and records the requests it receives. Each test builds a form that deletes
 * itself on close and tracks it with a QPointer, so tests can tell when it is gone. The send
 * helper clicks Send and waits until the form is gone or has stopped sending. The checks cover
 * layout and limits, the like/dislike choice, the posted fields, reply handling, validation of the
 * text and the address, translation of the choice, closing by Escape or during a send, and opening
 * from the main window.
 */
#include "app/appform.h"
#include "localisation/translation.h"
#include "maker/feedbackform.h"
#include "support/gui/accessibilitycheck.h"
#include "support/gui/messageboxrecorder.h"
#include "support/makerfake.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Lets FakeReply be a column in notDelivered_data, because QFETCH needs the type registered with
// the meta-type system.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Only requests to this path count as feedback posts.
const QByteArray FeedbackPath = QByteArrayLiteral("/php/feedback.php");

AppIdentity identity()
{
    AppIdentity id;
    id.companyName = QStringLiteral("KESTROVA");
    id.productName = QStringLiteral("Voxtrel");
    // The caption, not productName, is what the server receives as appname.
    id.caption = QStringLiteral("KESTROVA - Voxtrel");
    id.versionText = QStringLiteral("4.2");
    return id;
}

// A reply whose connection is closed before any answer, to test a transport failure.
FakeReply dropped()
{
    FakeReply reply;
    reply.drop = FakeReply::Drop::BeforeReply;
    return reply;
}

} // namespace

class TestFeedbackForm : public QObject
{
    Q_OBJECT

    MakerFake m_fake;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // A QPointer rather than ownership, because the form deletes itself on close. cleanup deletes
    // it only if it still exists, since deleting a null QPointer does nothing.
    QPointer<TFeedbackForm> m_form;

    void send()
    {
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        // The 20 s limit covers a slow send. The wait also ends when the form has deleted itself
        // after a success.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form || !m_form->isSending(), 20000);
    }
    QList<FakeRequest> posts() const { return m_fake.requestsTo(FeedbackPath); }

private Q_SLOTS:
    void init()
    {
        SetLoadedLanguage({}, {});
        // Both schemes' request logs are reset, so counts such as requestCount start at zero.
        m_fake.https().clearRequests();
        m_fake.http().clearRequests();
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_form = new TFeedbackForm(identity(), m_fake.clientOptions());
        // Opened the way the main window opens it, deleting itself on close, so the close paths
        // behave as in use.
        m_form->setAttribute(Qt::WA_DeleteOnClose);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
    }

    void cleanup()
    {
        delete m_form;
        m_boxes.reset();
        SetLoadedLanguage({}, {});
    }

    void layoutAndTexts()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Voxtrel feedback"));
        QCOMPARE(m_form->size(), QSize(525, 326));
        QCOMPARE(m_form->Label1->text(), QStringLiteral("We would really appreciate your feedback."));
        QCOMPARE(m_form->Label2->text(), QStringLiteral("What did you like or dislike?"));
        QCOMPARE(m_form->Label3->text(), QStringLiteral("Include my e-mail:"));
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("Send"));
        QCOMPARE(m_form->Panel4->caption(), QStringLiteral("I like it!"));
        QCOMPARE(m_form->Panel5->caption(), QStringLiteral("I dislike it!"));
        QCOMPARE(m_form->Edit1->maxLength(), 100);
        QCOMPARE(QApplication::focusWidget(), m_form->Memo1);
        QCOMPARE(UnnamedControls(m_form), QStringList());

        // 10050 characters are cut to 10000, the memo's limit.
        m_form->Memo1->setPlainText(QString(10050, QLatin1Char('a')));
        QCOMPARE(m_form->Memo1->toPlainText().size(), 10000);
    }

    void oneChoiceAtATimeAndNoWayBack()
    {
        QVERIFY(!m_form->Panel4->isChosen() && !m_form->Panel5->isChosen());
        // Clicking Image1 picks Panel4, and the picked panel takes the palette's highlight colour
        // as its background.
        QTest::mouseClick(m_form->Image1, Qt::LeftButton); // the picture counts as the panel
        QVERIFY(m_form->Panel4->isChosen());
        QCOMPARE(m_form->Panel4->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Highlight));
        QTest::mouseClick(m_form->Panel5, Qt::LeftButton);
        QVERIFY(!m_form->Panel4->isChosen());
        QVERIFY(m_form->Panel5->isChosen());
        // Clicking the chosen panel again keeps it chosen, so there is no way back to having no
        // choice.
        QTest::mouseClick(m_form->Panel5, Qt::LeftButton);
        QVERIFY(m_form->Panel5->isChosen());
        m_form->Panel4->setFocus();
        // Space on a focused panel chooses it too and clears the other one.
        QTest::keyClick(m_form->Panel4, Qt::Key_Space);
        QVERIFY(m_form->Panel4->isChosen() && !m_form->Panel5->isChosen());
    }

    void deliveredFeedback()
    {
        // OK followed by \r\n is accepted. noChoiceNoAddress shows that a bare OK also passes,
        // while a lower-case ok fails in notDelivered.
        m_fake.answer(HttpsFake::Scheme::Https, FeedbackPath, MakerFake::ok("OK\r\n"));
        m_form->Image1Click();
        m_form->Memo1->setPlainText(QStringLiteral("  Great tool\nThanks \n"));
        m_form->Edit1->setText(QStringLiteral("  user@example.com "));
        send();

        QCOMPARE(posts().size(), 1);
        QVERIFY(posts().first().overTls);
        // The choice text leads the feedback and is joined to the message by \r. The message's
        // outer spaces and trailing newline are trimmed and its inner \n becomes \r\n; the address
        // is trimmed too.
        QCOMPARE(MakerFake::decodedFields(posts().first().body),
                 (QStringList{"cmd=feedback", "appname=KESTROVA - Voxtrel", "version=4.2",
                              "feedback=I like it!\rGreat tool\r\nThanks", "email=user@example.com"}));
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Your feedback is received.\r\rThank you!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("Success"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Information);
        QTRY_VERIFY(!m_form); // closed and gone
    }

    // With no choice the field holds only the message, and with an empty address no email field is
    // sent at all.
    void noChoiceNoAddress()
    {
        m_fake.answer(HttpsFake::Scheme::Https, FeedbackPath, MakerFake::ok("OK"));
        m_form->Memo1->setPlainText(QStringLiteral("Great tool"));
        send();
        QCOMPARE(MakerFake::decodedFields(posts().first().body),
                 (QStringList{"cmd=feedback", "appname=KESTROVA - Voxtrel", "version=4.2",
                              "feedback=Great tool"}));
    }

    void notDelivered_data()
    {
        // Four failures: an answer in the wrong case, an HTTP error status, an answer other than
        // OK, and a dropped connection. Each must leave the form open with its text kept.
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("lower-case ok") << MakerFake::ok("ok");
        QTest::newRow("error page") << FakeReply::text(500, "Internal error");
        QTest::newRow("error answer") << MakerFake::ok("ERROR: spam");
        QTest::newRow("dropped connection") << dropped();
    }

    void notDelivered()
    {
        QFETCH(FakeReply, reply);
        m_fake.answer(HttpsFake::Scheme::Https, FeedbackPath, reply);
        // A plain-HTTP answer is set up so that a fallback would succeed if it were tried; the
        // request count below shows that it is not tried.
        m_fake.answer(HttpsFake::Scheme::Http, FeedbackPath, MakerFake::ok("OK"));
        m_form->Memo1->setPlainText(QStringLiteral("Great tool"));
        send();

        QVERIFY(m_form);
        QCOMPARE(m_fake.http().requestCount(), 0); // never again in the clear
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(
            m_boxes->last().text,
            QStringLiteral(
                "Something went wrong. Your feedback could not be delivered.\r\rPlease try again later."));
        QCOMPARE(m_boxes->last().title, QStringLiteral("Failure"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("Great tool"));
        // Send is enabled again, so the user can retry.
        QVERIFY(m_form->BitBtn1->isEnabled());
    }

    void nothingToSend()
    {
        // Image2 picks the dislike panel.
        m_form->Image2Click(); // a choice alone is not sent
        // Whitespace-only text counts as empty. With nothing to send, focus goes back to the memo
        // and no box is shown.
        m_form->Memo1->setPlainText(QStringLiteral(" \n\t\n "));
        m_form->Edit1->setFocus();
        send();
        QCOMPARE(posts().size(), 0);
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(QApplication::focusWidget(), m_form->Memo1);
    }

    void invalidAddress()
    {
        m_form->Memo1->setPlainText(QStringLiteral("Great tool"));
        // An address whose domain ends in a dot is rejected, and focus moves to the address field
        // for correction.
        m_form->Edit1->setText(QStringLiteral("a@b."));
        send();
        QCOMPARE(posts().size(), 0);
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("Invalid e-mail address!"));
        QCOMPARE(m_boxes->last().title, QStringLiteral("Failure"));
        QCOMPARE(m_boxes->last().kind, DialogKind::Error);
        QCOMPARE(QApplication::focusWidget(), m_form->Edit1);
    }

    void translatedChoiceCarriesTheEnglishToo()
    {
        // The form takes its texts at construction, so the one from init is deleted and a new one
        // is built after the language is loaded; the new one is never shown, and cleanup deletes
        // it.
        delete m_form;
        SetLoadedLanguage(
            QStringLiteral("Deutsch.lang.txt"),
            {QStringLiteral("{I dislike it!}Gef\u00e4llt mir nicht"), QStringLiteral("{feedback}Feedback")});
        m_form = new TFeedbackForm(identity(), m_fake.clientOptions());
        // With the feedback entry translated, the title uses the translation in place of the
        // English word.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Voxtrel Feedback"));
        m_form->Image2Click();
        m_form->Memo1->setPlainText(QStringLiteral("Zu langsam"));
        // A translated choice is sent as the English text followed by the translation in brackets,
        // then \r and the message.
        QCOMPARE(m_form->feedbackText(),
                 QStringLiteral("I dislike it! (Gef\u00e4llt mir nicht)\rZu langsam"));
    }

    void escapeClosesWithoutSending_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("message") << "Memo1";
        QTest::newRow("address") << "Edit1";
        QTest::newRow("send button") << "BitBtn1";
    }

    void escapeClosesWithoutSending()
    {
        QFETCH(QString, where);
        m_form->Memo1->setPlainText(QStringLiteral("Great tool"));
        // Each row focuses a different child, showing that Escape closes the form whichever one
        // has focus.
        auto *widget = m_form->findChild<QWidget *>(where);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        QTRY_VERIFY(!m_form);
        QCOMPARE(posts().size(), 0);
    }

    void closingWhileSendingEndsTheRequest()
    {
        FakeReply slow = MakerFake::ok("OK");
        // A 2.5 s delay keeps the request open long enough to close the form while it is sending.
        slow.delayMs = 2500;
        m_fake.answer(HttpsFake::Scheme::Https, FeedbackPath, slow);
        m_form->Memo1->setPlainText(QStringLiteral("Great tool"));
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        // Waits until the fake server has accepted a connection, so the close happens while the
        // request is in flight.
        QTRY_COMPARE(m_fake.https().connectionCount() > 0, true);
        QVERIFY(m_form->isSending());
        QVERIFY(!m_form->BitBtn1->isEnabled());
        m_form->close();
        QTRY_VERIFY(!m_form);
        QCOMPARE(m_boxes->count(), 0);
        // Closing during a send raises no box and leaves no override cursor behind.
        QVERIFY(!QApplication::overrideCursor());
    }

    void theMainWindowOpensAFreshForm()
    {
        QTemporaryDir exe, config;
        TAppForm window(AppLocations{QCoreApplication::applicationFilePath(), exe.path(), config.path()});
        // Stopped so the main window's update check does not run in this test.
        window.TimerChecker->stop();
        window.SendFeedback1->trigger();
        auto *opened = window.findChild<TFeedbackForm *>(QStringLiteral("FeedbackForm"));
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        QCOMPARE(opened->windowModality(), Qt::ApplicationModal);
        // The main window opens the form modal to the whole application and set to delete itself
        // on close, as init does.
        QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
        opened->close();
    }
};

QTEST_MAIN(TestFeedbackForm)
#include "tst_feedbackform.moc"
