/*
 * Checks the error helpers through MessageBoxRecorder, which captures each box request instead of
 * showing it, so the tests can read back its text, title, kind and buttons. ShowGeneralError is
 * checked for how it finishes a message, and RunGuarded for turning a thrown exception into that
 * same error box.
 */
#include "dialogs/errorhandler.h"
#include "support/gui/messageboxrecorder.h"

#include <QApplication>
#include <QTest>
#include <stdexcept>

class ErrorHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generalErrorAddsAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows pin the rule: a full stop is added only when the last character sorts above
        // '.', so 'x' and '?' gain one while '.', '-' and ')' are left alone; an empty message
        // stays empty.
        QTest::newRow("letter") << QStringLiteral("Unable to write to x.ini")
                                << QStringLiteral("Unable to write to x.ini.");
        QTest::newRow("full stop kept") << QStringLiteral("Disk full.") << QStringLiteral("Disk full.");
        QTest::newRow("question mark is above '.'") << QStringLiteral("Why?") << QStringLiteral("Why?.");
        QTest::newRow("hyphen is below '.'") << QStringLiteral("a -") << QStringLiteral("a -");
        QTest::newRow("closing parenthesis is below '.'") << QStringLiteral("(x)") << QStringLiteral("(x)");
        QTest::newRow("empty") << QString() << QString();
    }

    void generalErrorAddsAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        MessageBoxRecorder recorder;
        ShowGeneralError(message);
        QCOMPARE(recorder.count(), 1);
        QCOMPARE(recorder.last().text, shown);
        QCOMPARE(recorder.last().title, QStringLiteral("Voxtrel"));
        QCOMPARE(recorder.last().kind, DialogKind::Error);
        QCOMPARE(recorder.last().buttons, DialogButtons{DialogButton::OK});
    }

    void guardedCommandReportsWhatItThrows()
    {
        MessageBoxRecorder recorder;
        bool after = false;
        // Reaching the next line shows that RunGuarded caught the exception instead of letting it
        // leave the test.
        RunGuarded([] { throw std::runtime_error("Unable to write to settings.ini"); });
        after = true;
        QVERIFY(after);
        QCOMPARE(recorder.count(), 1);
        QCOMPARE(recorder.last().text, QStringLiteral("Unable to write to settings.ini."));
    }
};

QTEST_MAIN(ErrorHandlerTest)
#include "tst_errorhandler.moc"
