/*
 * Checks the helpers that take apart an answer text. AnswerLines splits it at CR LF, LF or a lone
 * CR. AnswerLine picks a line by a number counted from one. ReadTagValue reads the value of a line
 * that is exactly one tag pair. ScrambleText and UnscrambleText turn text into upper-case hex
 * digits and back. Each test feeds literal input to one helper and compares the result.
 */
#include "maker/answertext.h"

#include <QtTest>

class TestAnswerText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesSplitAtEveryLineEnd_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines");
        // A trailing line end adds no empty last line: 'a\r\nb\r\n' gives two lines, not three.
        QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR") << "a\rb\r" << QStringList{"a", "b"};
        QTest::newRow("mixed, empty lines kept") << "a\r\n\rb\n\nc" << QStringList{"a", "", "b", "", "c"};
        // LF followed by CR is not one pair: the LF ends 'a', the CR ends an empty line, then 'b'
        // follows.
        QTest::newRow("LF CR is two ends") << "a\n\rb" << QStringList{"a", "", "b"};
        // Empty input gives no lines at all rather than one empty line.
        QTest::newRow("empty") << "" << QStringList{};
    }

    void linesSplitAtEveryLineEnd()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);
        QCOMPARE(AnswerLines(answer), lines);
    }

    void lineNumbersCountFromOne()
    {
        const QStringList lines{"one", "two"};
        QCOMPARE(AnswerLine(lines, 1), QStringLiteral("one"));
        QCOMPARE(AnswerLine(lines, 2), QStringLiteral("two"));
        // Numbers past the end or below one give a null string rather than failing.
        QCOMPARE(AnswerLine(lines, 6), QString());
        QCOMPARE(AnswerLine(lines, 0), QString());
    }

    void tagValueOnlyFromAWholeTaggedLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "<version>4.3</version>"
                               << "version"
                               << "4.3";
        // An upper-case tag argument still finds lower-case tags in the line; capitals inside the
        // line's own tags are refused further down.
        QTest::newRow("tag name upper-cased by the caller") << "<version>4.3</version>"
                                                            << "VERSION"
                                                            << "4.3";
        // The line must be the tag pair and nothing else: one blank before it or one character
        // after it gives an empty value.
        QTest::newRow("leading blank") << " <version>4.3</version>"
                                       << "version"
                                       << "";
        QTest::newRow("trailing text") << "<version>4.3</version>x"
                                       << "version"
                                       << "";
        QTest::newRow("capital in the line's tags") << "<Version>4.3</Version>"
                                                    << "version"
                                                    << "";
        QTest::newRow("no closing tag") << "<version>4.3"
                                        << "version"
                                        << "";
        QTest::newRow("other tag") << "<url>4.3</url>"
                                   << "version"
                                   << "";
        // An empty value and a failed match both give an empty string, so the result alone cannot
        // tell them apart.
        QTest::newRow("empty value") << "<url></url>"
                                     << "url"
                                     << "";
        QTest::newRow("tags overlap") << "<b></b>"
                                      << "b"
                                      << "";
        QTest::newRow("empty tag name") << "<></>"
                                        << ""
                                        << "";
        QTest::newRow("value keeps its blanks") << "<important> a </important>"
                                                << "important"
                                                << " a ";
        // The value is the raw text between the outer tags; inner markup is not parsed or
        // stripped.
        QTest::newRow("markup inside stays text") << "<important><b>x</b></important>"
                                                  << "important"
                                                  << "<b>x</b>";
    }

    void tagValueOnlyFromAWholeTaggedLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QCOMPARE(ReadTagValue(line, tag), value);
    }

    void scramblerRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << "https://www.kestrova.com/download/voxtrel-setup.exe";
        QTest::newRow("non-Latin") << QStringLiteral("\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0430 "
                                                     "\u4e0b\u8f7d \U0001F680");
        QTest::newRow("empty") << "";
        // A leading U+FEFF must survive the round trip rather than be dropped as a byte order
        // mark.
        QTest::newRow("starts with U+FEFF") << QStringLiteral("\ufeffkept");
    }

    void scramblerRoundTrip()
    {
        QFETCH(QString, text);
        // Each UTF-8 byte becomes two hex digits, so the length check counts bytes, not QChars:
        // the four-byte emoji adds eight digits.
        const QString digits = ScrambleText(text);
        QCOMPARE(digits.size(), text.toUtf8().size() * 2);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(digits).hasMatch());
        QCOMPARE(UnscrambleText(digits), text);
        // Lower-case digits are accepted on the way back, though ScrambleText only writes upper
        // case.
        QCOMPARE(UnscrambleText(digits.toLower()), text);
        // The digits must not contain the plain hex of the UTF-8 bytes, so the bytes are changed
        // as well as written as hex.
        if (!text.isEmpty())
            QVERIFY(!digits.contains(QString::fromLatin1(text.toUtf8().toHex().toUpper())));
    }

    // Bytes that end inside a character still read, as a replacement character.
    void unscramblingKeepsACutOffCharacter()
    {
        QCOMPARE(UnscrambleText(QStringLiteral("b0fd")), QStringLiteral("\u0007\ufffd"));
    }

    void unscramblingRefusesWhatIsNotHex()
    {
        const QString digits = ScrambleText(QStringLiteral("abc"));
        // Any non-hex character makes the whole result a null string, wherever it stands: alone,
        // after valid digits, or as a blank that replaces a digit in the middle.
        QCOMPARE(UnscrambleText(QStringLiteral("G1")), QString());
        QCOMPARE(UnscrambleText(digits + QStringLiteral("G1")), QString());
        QCOMPARE(UnscrambleText(digits.left(2) + QStringLiteral(" ") + digits.mid(3)), QString());
        // letters that upper-case to digits are no digits, nor do they shift the pairs after them
        QCOMPARE(UnscrambleText(QStringLiteral("\uFB00")), QString());
        QCOMPARE(UnscrambleText(digits.left(4) + QStringLiteral("\uFB00") + digits.mid(4)), QString());
        // a last lone digit is left over
        QCOMPARE(UnscrambleText(digits + QLatin1Char('7')), QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestAnswerText)
#include "tst_answertext.moc"
