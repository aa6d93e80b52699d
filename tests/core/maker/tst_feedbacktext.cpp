/*
 * Checks the text side of sending feedback: address validation, the label line for a choice, the
 * message box text, the form fields and the reading of the server's answer. FeedbackText joins
 * choice and message. FeedbackFields turns that into the "name=value" lines of the form.
 * FeedbackDelivered decides success from the text that comes back.
 */
#include "maker/feedback.h"

#include <QtTest>

class TestFeedbackText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emailAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("shortest") << "a@b.c" << true;
        QTest::newRow("plain") << "user@example.com" << true;
        QTest::newRow("plus and dots") << "first.last+tag@mail.example.co.uk" << true;
        // The check accepts an empty label between two dots, so a doubled dot in the domain
        // passes.
        QTest::newRow("double dot in the domain") << "a@b..c" << true;
        // Blanks around the address are trimmed before checking, while a blank or a newline inside
        // it fails.
        QTest::newRow("blanks around are trimmed") << "  user@example.com\t" << true;
        QTest::newRow("no domain dot") << "a@b" << false;
        QTest::newRow("ends in a dot") << "a@b." << false;
        QTest::newRow("ends in a hyphen") << "a@b.c-" << false;
        QTest::newRow("blank inside") << "us er@example.com" << false;
        QTest::newRow("two at signs") << "a@b@c.d" << false;
        QTest::newRow("newline inside") << "a@b.c\nx@y.z" << false;
        // A letter outside ASCII makes the address invalid.
        QTest::newRow("non-ASCII letter") << QStringLiteral("m\u00fcller@example.com") << false;
        QTest::newRow("empty") << "" << false;
    }

    void emailAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmailAddress(address), valid);
    }

    void choiceLineNamesTheTranslationBesideTheEnglish()
    {
        // When the translation equals the English, it is shown once; otherwise the translation
        // follows in parentheses.
        QCOMPARE(ChoiceLine(QStringLiteral("I like it!"), QStringLiteral("I like it!")),
                 QStringLiteral("I like it!"));
        QCOMPARE(ChoiceLine(QStringLiteral("I dislike it!"), QStringLiteral("Gef\u00e4llt mir nicht")),
                 QStringLiteral("I dislike it! (Gef\u00e4llt mir nicht)"));
    }

    void messageIsTrimmedWithCrLfLines_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("blanks and breaks only") << " \n\t \n"
                                                << "";
        QTest::newRow("trimmed") << "\n  Great tool \n"
                                 << "Great tool";
        // Every LF, with or without a CR before it, becomes CR LF, so the existing 'two\r\n' keeps
        // a single CR.
        QTest::newRow("lines joined by CR LF") << "one\ntwo\r\nthree"
                                               << "one\r\ntwo\r\nthree";
    }

    void messageIsTrimmedWithCrLfLines()
    {
        QFETCH(QString, box);
        QFETCH(QString, message);
        QCOMPARE(FeedbackMessage(box), message);
    }

    void fieldsInOrderWithEmailOnlyWhenGiven()
    {
        const QString liked = FeedbackText(QStringLiteral("I like it!"), QStringLiteral("Great tool"));
        // Choice and message are joined by a lone CR, not CR LF; with no choice the message stands
        // alone.
        QCOMPARE(liked, QStringLiteral("I like it!\rGreat tool"));
        QCOMPARE(FeedbackText(QString(), QStringLiteral("Great tool")), QStringLiteral("Great tool"));

        // Fields come in a fixed order: command, application name, version, feedback. The email
        // line is appended last, and only when an address is given.
        QCOMPARE(
            FeedbackFields(QStringLiteral("KESTROVA - Voxtrel"), QStringLiteral("4.2"), liked, QString()),
            (QStringList{"cmd=feedback", "appname=KESTROVA - Voxtrel", "version=4.2",
                         "feedback=I like it!\rGreat tool"}));
        QCOMPARE(FeedbackFields(QStringLiteral("c"), QStringLiteral("4.2"), QStringLiteral("x"),
                                QStringLiteral("a@b.c"))
                     .constLast(),
                 QStringLiteral("email=a@b.c"));
    }

    void deliveredOnlyOnOk_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("OK") << "OK" << true;
        // A line break after OK is allowed; any other text after it, or a change of case, means
        // not delivered.
        QTest::newRow("OK and a line break") << "OK\r\n" << true;
        QTest::newRow("lower case") << "ok" << false;
        QTest::newRow("more after") << "OK thanks" << false;
        QTest::newRow("error") << "ERROR" << false;
        QTest::newRow("nothing") << "" << false;
    }

    void deliveredOnlyOnOk()
    {
        QFETCH(QString, answer);
        QFETCH(bool, delivered);
        QCOMPARE(FeedbackDelivered(answer), delivered);
    }
};

QTEST_GUILESS_MAIN(TestFeedbackText)
#include "tst_feedbacktext.moc"
