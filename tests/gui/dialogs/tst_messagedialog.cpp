/*
 * Drives CustomMessageDialog in two ways. While a MessageBoxRecorder is alive, calls are captured
 * and answered from setNextAnswer, which lets the data-driven tests check button order, captions
 * and result codes without any window. Without a recorder a real QMessageBox opens modally; a
 * zero-delay timer queued before the call runs inside the box's event loop, inspects the active
 * modal widget and clicks a button so that the call returns.
 */
#include "dialogs/messagedialog.h"
#include "support/gui/messageboxrecorder.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Returns the first button whose text matches exactly, or null when none matches or the match is
// not a QPushButton.
QPushButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

} // namespace

class MessageDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captionsGoToButtonsInCreationOrder_data()
    {
        // Buttons travel through the data table as ints and are cast back to DialogButton inside
        // the test.
        QTest::addColumn<QList<int>>("requested");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("expectedButtons");
        QTest::addColumn<QStringList>("expectedCaptions");

        auto ids = [](std::initializer_list<DialogButton> buttons) {
            QList<int> list;
            for (DialogButton b : buttons)
                list.append(int(b));
            return list;
        };
        // Requested as No, Yes but shown as Yes, No: captions are handed out in the dialog's own
        // creation order, not the caller's, and the third caption, with no button left for it, is
        // dropped.
        QTest::newRow("yes and no, extra caption ignored")
            << ids({DialogButton::No, DialogButton::Yes})
            << QStringList{QStringLiteral("Evet"), QStringLiteral("Hayır"), QStringLiteral("Tamam")}
            << ids({DialogButton::Yes, DialogButton::No})
            << QStringList{QStringLiteral("Evet"), QStringLiteral("Hayır")};
        // With a single caption only the first created button, Yes, takes it; OK and Cancel keep
        // their standard texts.
        QTest::newRow("fewer captions than buttons keep standard ones")
            << ids({DialogButton::Cancel, DialogButton::OK, DialogButton::Yes})
            << QStringList{QStringLiteral("Ja")}
            << ids({DialogButton::Yes, DialogButton::OK, DialogButton::Cancel})
            << QStringList{QStringLiteral("Ja"), QStringLiteral("OK"), QStringLiteral("Cancel")};
        // The eight remaining buttons, given in reverse, show the full creation order from Abort
        // to Close, each with its standard mnemonic caption because no captions are passed.
        QTest::newRow("full order")
            << ids({DialogButton::Close, DialogButton::Help, DialogButton::YesToAll, DialogButton::NoToAll,
                    DialogButton::All, DialogButton::Ignore, DialogButton::Retry, DialogButton::Abort})
            << QStringList{}
            << ids({DialogButton::Abort, DialogButton::Retry, DialogButton::Ignore, DialogButton::All,
                    DialogButton::NoToAll, DialogButton::YesToAll, DialogButton::Help, DialogButton::Close})
            << QStringList{QStringLiteral("&Abort"),     QStringLiteral("&Retry"),
                           QStringLiteral("&Ignore"),    QStringLiteral("&All"),
                           QStringLiteral("N&o to All"), QStringLiteral("Yes to &All"),
                           QStringLiteral("&Help"),      QStringLiteral("&Close")};
    }

    void captionsGoToButtonsInCreationOrder()
    {
        QFETCH(QList<int>, requested);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, expectedButtons);
        QFETCH(QStringList, expectedCaptions);

        DialogButtons buttons;
        for (int b : requested)
            buttons.push_back(DialogButton(b));
        MessageBoxRecorder recorder;
        CustomMessageDialog(QStringLiteral("Restart Application?"), DialogKind::Confirmation, buttons,
                            QStringLiteral("Onay"), captions);

        QCOMPARE(recorder.count(), 1);
        const MessageDialogRequest &shown = recorder.last();
        QList<int> shownButtons;
        for (DialogButton b : shown.buttons)
            shownButtons.append(int(b));
        QCOMPARE(shownButtons, expectedButtons);
        QCOMPARE(shown.captions, expectedCaptions);
        QCOMPARE(shown.title, QStringLiteral("Onay"));
        QCOMPARE(shown.kind, DialogKind::Confirmation);
    }

    void resultCodesAreThePlatformValues()
    {
        // The returned result is compared against these integers, as with ResultNo below.
        QCOMPARE(ResultOf(DialogButton::OK), 1);
        QCOMPARE(ResultOf(DialogButton::Cancel), 2);
        QCOMPARE(ResultOf(DialogButton::Yes), 6);
        QCOMPARE(ResultOf(DialogButton::No), 7);

        MessageBoxRecorder recorder;
        // The recorder answers the next box with ResultNo, so the call returns it without opening
        // a window.
        recorder.setNextAnswer(ResultNo);
        QCOMPARE(CustomMessageDialog(QStringLiteral("?"), DialogKind::Confirmation,
                                     {DialogButton::Yes, DialogButton::No}, QString(), {}),
                 int(ResultNo));
    }

    // The real box: pressing the second button returns its code, the captions, title,
    // icon and plain text are what the caller asked for.
    void realDialogShowsCaptionsAndReturnsThePressedButton()
    {
        // Markup that rich text would render bold; finding it unchanged under PlainText shows the
        // caller's text is displayed literally.
        const QString outsideText = QStringLiteral("<b>not bold</b>");
        QString seenTitle, seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        Qt::TextFormat seenFormat = Qt::AutoText;
        bool pressed = false;
        // Queued before the modal call and run once its event loop starts; a failing QVERIFY here
        // only returns from the lambda, so pressed stays false and the check after the call
        // reports it.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            seenFormat = box->textFormat();
            QVERIFY(buttonWithText(box, QStringLiteral("Evet")));
            QPushButton *no = buttonWithText(box, QStringLiteral("Hayır"));
            QVERIFY(no);
            no->click();
            pressed = true;
        });
        const int result =
            CustomMessageDialog(outsideText, DialogKind::Confirmation, {DialogButton::Yes, DialogButton::No},
                                QStringLiteral("Onay"), {QStringLiteral("Evet"), QStringLiteral("Hayır")});
        QVERIFY(pressed);
        QCOMPARE(result, int(ResultNo));
        QCOMPARE(seenTitle, QStringLiteral("Onay"));
        QCOMPARE(seenText, outsideText);
        QCOMPARE(seenIcon, QMessageBox::Question);
        QCOMPARE(seenFormat, Qt::PlainText);
    }

    void kindsHaveTheirIcons_data()
    {
        // Kinds and icons pass as ints; each row pairs a DialogKind with the QMessageBox icon it
        // must show.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << int(DialogKind::Warning) << int(QMessageBox::Warning);
        QTest::newRow("error") << int(DialogKind::Error) << int(QMessageBox::Critical);
        QTest::newRow("information") << int(DialogKind::Information) << int(QMessageBox::Information);
        QTest::newRow("plain") << int(DialogKind::Plain) << int(QMessageBox::NoIcon);
    }

    void kindsHaveTheirIcons()
    {
        QFETCH(int, kind);
        QFETCH(int, icon);
        int seenIcon = -1;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenIcon = box->icon();
            // Clicking the only button, OK, closes the box so CustomMessageDialog returns
            // ResultOK.
            box->buttons().constFirst()->click();
        });
        QCOMPARE(CustomMessageDialog(QStringLiteral("text"), DialogKind(kind), {DialogButton::OK},
                                     QStringLiteral("T"), {}),
                 int(ResultOK));
        QCOMPARE(seenIcon, icon);
    }
};

QTEST_MAIN(MessageDialogTest)
#include "tst_messagedialog.moc"
