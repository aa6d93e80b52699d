// The maker service's answers as the update check and the feedback form read them.
//
// Built answers: a version line, an address line, filler and a notice on line 6, each line
// ended by CR LF, LF or CR, sent in any charset the answer may name: the check reads back
// exactly the parts sent, nothing for a line the answer lacks or a tag spelled otherwise or
// padded with blanks; "OK" between any blanks is a delivered feedback and "OK" with anything
// else is not; the address survives the scrambler both ways.
// Raw answers: the lines hold every character but the line ends, in order; a tag value read is
// exactly what stands between the tags; unscrambled digits come from hexadecimal pairs alone;
// an address taken for a web address is http or https with a host, and stays so once written
// out for the desktop to open.
//
// Input: a mode byte. Even: the parts and the answer's spelling. Odd: a raw answer.

#include "answerwriter.h"
#include "maker/answertext.h"
#include "maker/feedback.h"
#include "maker/updatecheck.h"
#include "platform/httpclient.h"

#include <QUrl>

namespace {

const QString LineEnds[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};

QString withoutLineEnds(QString text)
{
    return text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

// The answer as the https transport gets it: bytes in a charset the input picks, decoded as
// the client decodes them.
std::optional<QString> received(FuzzInput &in, const QString &answer)
{
    const std::optional<AnnouncedText> announced = AnnounceText(in, answer, "text/html");
    if (!announced)
        return std::nullopt;
    HttpResponse response;
    response.status = 200;
    if (!announced->contentType.isNull())
        response.headers.append({QByteArrayLiteral("Content-Type"), announced->contentType});
    response.body = announced->body;
    const QString text = response.text(QStringConverter::Utf8);
    FUZZ_CHECK(text == answer, QStringLiteral("the transport changed the answer: \"%1\" became \"%2\" (%3)")
                                   .arg(Visible(answer), Visible(text), announced->charset));
    return text;
}

// One tagged line. Unless `exact`, the line carries blanks or the tag in capitals, which the
// reader does not take.
QString taggedLine(FuzzInput &in, const QString &tag, const QString &value, bool &exact)
{
    const int spelling = in.pick(8);
    exact = spelling >= 3;
    const QString name = spelling == 0 ? tag.toUpper() : tag;
    const QString before = spelling == 1 ? QStringLiteral(" ") : QString();
    const QString after = spelling == 2 ? QStringLiteral("\t") : QString();
    return before + QLatin1Char('<') + name + QLatin1Char('>') + value + QStringLiteral("</") + name +
           QLatin1Char('>') + after;
}

QString readCheckAnswerText(const CheckAnswer &read)
{
    return QStringLiteral("refused %1, version %2, address %3, notice \"%4\"")
        .arg(read.refused)
        .arg(read.serverVersion ? QLatin1Char('"') + Visible(*read.serverVersion) + QLatin1Char('"')
                                : QStringLiteral("none"),
             read.downloadAddress ? QLatin1Char('"') + Visible(*read.downloadAddress) + QLatin1Char('"')
                                  : QStringLiteral("none"),
             Visible(read.notice));
}

void checkScrambler(const QString &text)
{
    const QString digits = ScrambleText(text);
    const bool upperHex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
    FUZZ_CHECK(upperHex && digits.size() == text.toUtf8().size() * 2,
               QStringLiteral("\"%1\" scrambled to \"%2\"").arg(Visible(text), Visible(digits)));
    FUZZ_CHECK(
        UnscrambleText(digits) == text && UnscrambleText(digits.toLower()) == text,
        QStringLiteral("\"%1\" came back as \"%2\"").arg(Visible(text), Visible(UnscrambleText(digits))));
}

void checkBuiltAnswer(FuzzInput &in)
{
    const QString version = withoutLineEnds(TextFrom(in));
    const QString address = withoutLineEnds(TextFrom(in));
    const QString notice = withoutLineEnds(TextFrom(in));
    const QString filler = withoutLineEnds(TextFrom(in));
    const int lineCount = in.pick(9); // 0 to 8 lines
    const bool refusal = in.pick(8) == 0;

    QStringList lines;
    bool versionExact = false;
    bool addressExact = false;
    bool noticeExact = false;
    lines.append(refusal ? QStringLiteral("ERROR") + filler
                         : taggedLine(in, QStringLiteral("version"), version, versionExact));
    lines.append(taggedLine(in, QStringLiteral("url"), address, addressExact));
    for (int i = 3; i <= 5; ++i)
        lines.append(in.flag() ? filler : QString());
    lines.append(taggedLine(in, QStringLiteral("important"), notice, noticeExact));
    lines.append(filler);
    lines.append(QString());
    lines = lines.mid(0, lineCount);

    QString answer;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        answer += lines[i];
        // The last line may end without a line end, or with one.
        if (i + 1 < lines.size() || in.flag()) {
            // A lone CR, then an empty line ended by LF, spells one CR LF.
            QString end = LineEnds[in.pick(3)];
            if (lines[i].isEmpty() && end == QStringLiteral("\n") && answer.endsWith(QStringLiteral("\r")))
                end = QStringLiteral("\r");
            answer += end;
        }
    }
    const std::optional<QString> text = received(in, answer);
    if (!text)
        return;

    const CheckAnswer read = ReadCheckAnswer(*text);
    const QString context = readCheckAnswerText(read) + QStringLiteral("\nanswer: ") + Visible(*text);
    if (refusal && lineCount > 0) {
        FUZZ_CHECK(read.refused, context);
        return;
    }
    FUZZ_CHECK(!read.refused, context);
    const auto expected = [&](int number, bool exact, const QString &value) -> std::optional<QString> {
        if (lineCount < number)
            return std::nullopt;
        return exact ? value : QString();
    };
    FUZZ_CHECK(read.serverVersion == expected(1, versionExact, version), context);
    FUZZ_CHECK(read.downloadAddress == expected(2, addressExact, address), context);
    const bool noticeShown = lineCount >= 6 && noticeExact && !notice.trimmed().isEmpty();
    FUZZ_CHECK(read.notice == (noticeShown ? notice : QString()), context);

    checkScrambler(address);

    // The feedback form: "OK" between blanks of any kind, or with something more.
    static const QString blanks[] = {QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\r\n"),
                                     QStringLiteral("\n"), QString()};
    const QString extra = filler.trimmed();
    const bool spoilt = !extra.isEmpty() && in.flag();
    QString feedbackAnswer = blanks[in.pick(5)] + QStringLiteral("OK") + blanks[in.pick(5)];
    if (spoilt)
        feedbackAnswer.insert(in.flag() ? 0 : feedbackAnswer.size(), extra);
    const std::optional<QString> feedback = received(in, feedbackAnswer);
    if (feedback)
        FUZZ_CHECK(FeedbackDelivered(*feedback) == !spoilt,
                   QStringLiteral("feedback answer \"%1\"").arg(Visible(*feedback)));
}

// Characters of [0-9A-Fa-f] alone.
bool isHexDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

void checkLines(const QString &answer)
{
    const QStringList lines = AnswerLines(answer);
    qsizetype ends = 0;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        if (answer[i] == QLatin1Char('\n') ||
            (answer[i] == QLatin1Char('\r') &&
             (i + 1 == answer.size() || answer[i + 1] != QLatin1Char('\n'))))
            ++ends;
    }
    const bool openLast =
        !answer.isEmpty() && !answer.endsWith(QLatin1Char('\n')) && !answer.endsWith(QLatin1Char('\r'));
    FUZZ_CHECK(lines.size() == ends + (openLast ? 1 : 0) && lines.join(QString()) == withoutLineEnds(answer),
               QStringLiteral("%1 lines \"%2\" from \"%3\"")
                   .arg(lines.size())
                   .arg(Visible(lines.join(QStringLiteral("|"))), Visible(answer)));
    for (const QString &line : lines) {
        for (const QString &tag :
             {QStringLiteral("version"), QStringLiteral("url"), QStringLiteral("important")}) {
            const QString value = ReadTagValue(line, tag);
            if (!value.isEmpty()) {
                FUZZ_CHECK(QLatin1Char('<') + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag +
                                   QLatin1Char('>') ==
                               line,
                           QStringLiteral("\"%1\" read from \"%2\"").arg(Visible(value), Visible(line)));
            }
        }
    }
}

void checkUnscrambling(const QString &digits)
{
    const QString plain = UnscrambleText(digits);
    if (plain.isEmpty())
        return;
    const QStringView pairs = QStringView(digits).left(digits.size() / 2 * 2);
    FUZZ_CHECK(isHexDigits(pairs),
               QStringLiteral("\"%1\" unscrambled to \"%2\"").arg(Visible(digits), Visible(plain)));
    if (!plain.contains(QChar::ReplacementCharacter))
        FUZZ_CHECK(ScrambleText(plain) == pairs.toString().toUpper(),
                   QStringLiteral("\"%1\" unscrambled to \"%2\", which scrambles to \"%3\"")
                       .arg(Visible(digits), Visible(plain), Visible(ScrambleText(plain))));
}

void checkWebAddress(const QString &address)
{
    if (!IsWebAddress(address))
        return;
    const QUrl url(address, QUrl::StrictMode);
    // What the desktop is given to open, read again.
    const QUrl opened = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
    const QString scheme = opened.scheme();
    FUZZ_CHECK(opened.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                   !opened.host().isEmpty() && opened.host() == url.host(),
               QStringLiteral("\"%1\" passed as a web address, opens as \"%2\"")
                   .arg(Visible(address), Visible(QString::fromLatin1(url.toEncoded()))));
    FUZZ_CHECK(address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                   address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
               QStringLiteral("\"%1\" passed as a web address").arg(Visible(address)));
}

void checkRawAnswer(FuzzInput &in)
{
    const QStringConverter::Encoding fallback = in.flag() ? QStringConverter::Utf8 : QStringConverter::Latin1;
    HttpResponse response;
    response.status = 200;
    const QByteArray contentType = in.piece();
    if (!contentType.isEmpty())
        response.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    response.body = in.rest();
    const QString answer = response.text(fallback);

    checkLines(answer);
    const CheckAnswer read = ReadCheckAnswer(answer);
    FUZZ_CHECK(read.refused == answer.startsWith(QLatin1String("ERROR")), readCheckAnswerText(read));
    FUZZ_CHECK(read.refused || !read.serverVersion == answer.isEmpty(), readCheckAnswerText(read));
    checkUnscrambling(answer);
    checkWebAddress(answer);
    for (const QString &line : AnswerLines(answer)) {
        checkUnscrambling(line);
        checkWebAddress(line);
    }
    if (FeedbackDelivered(answer))
        FUZZ_CHECK(answer.trimmed() == QLatin1String("OK"), Visible(answer));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return CheckRawOrBuilt(data, size, checkRawAnswer, checkBuiltAnswer);
}

QList<FuzzSeed> FuzzSeeds()
{
    const QByteArray spelling(32, '\x05');
    const auto built = [&](const QByteArray &version, const QByteArray &address, const QByteArray &notice,
                           quint8 lines) {
        return FuzzInputWriter()
            .byte(0)
            .piece(version)
            .piece(address)
            .piece(notice)
            .piece("filler")
            .byte(lines)
            .byte(1)
            .rest(spelling)
            .bytes();
    };
    const auto raw = [](const QByteArray &contentType, const QByteArray &body) {
        return FuzzInputWriter().byte(1).byte(1).piece(contentType).rest(body).bytes();
    };
    return {
        {QStringLiteral("built-version-only"), built("4.3.0.0", "", "", 1)},
        {QStringLiteral("built-full"), built("4.3.0.0", "https://www.kestrova.com/download/voxtrel-setup.exe",
                                             "Please update: the old servers close in May.", 8)},
        {QStringLiteral("built-unicode"),
         built("\xE2\x80\x83"
               "5",
               "http://xn--bcher-kva.example/\xC3\xA9", "\xE2\x9A\xA0 \xE6\x9B\xB4\xE6\x96\xB0", 7)},
        {QStringLiteral("raw-answer"),
         raw("text/html; charset=UTF-8",
             "<version>4.3.0.0</version>\r\n<url>https://www.kestrova.com/download/</url>\r\n\r\n\r\n\r\n"
             "<important>Server moves on Friday.</important>\r\n")},
        {QStringLiteral("raw-error"), raw("", "ERROR: unknown application\n")},
        {QStringLiteral("raw-ok"), raw("text/plain", " OK\r\n")},
        {QStringLiteral("raw-scrambled"), raw("", "B3FD0C9A5E\nb3fd0c9a5e7")},
        {QStringLiteral("raw-ligature-digits"), raw("", "\xEF\xAC\x80\n\xC3\x9F"
                                                        "B3")},
        {QStringLiteral("raw-other-schemes"), raw("", "javascript:alert(1)\nfile:///etc/passwd\nhttps:/x\n")},
    };
}
