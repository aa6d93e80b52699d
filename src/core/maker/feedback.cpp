/*
 * Builds the parts of a feedback post: a check of the reply address against a PCRE2 pattern
 * compiled once, the message with its line breaks made CR LF, the choice line joined to it by a
 * bare CR, and the "name=value" lines the form post sends. The only shared state is the compiled
 * pattern. A caller chains FeedbackMessage, FeedbackText and FeedbackFields, then reads the
 * service's reply with FeedbackDelivered.
 */
#include "maker/feedback.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>

namespace {

struct CodeDeleter
{
    void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter
{
    void operator()(pcre2_match_data *data) const { pcre2_match_data_free(data); }
};

// Compiled once; pcre2_match with its own match data is safe on any thread.
const pcre2_code *emailPattern()
{
    // A function-local static is initialised only once, even when several threads call at the same
    // time. A pattern that fails to compile leaves it null, and IsValidEmailAddress then returns
    // false for every address.
    static const std::unique_ptr<pcre2_code, CodeDeleter> code([] {
        static const char pattern[] = "^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                             &offset, nullptr);
    }());
    return code.get();
}

} // namespace

bool IsValidEmailAddress(const QString &address)
{
    const pcre2_code *pattern = emailPattern();
    if (!pattern)
        return false;
    const QByteArray subject = address.trimmed().toUtf8();
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(pattern, nullptr));
    // '$' would also match before a final newline: the whole address must match, nothing after it.
    const int found = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                                  PCRE2_SIZE(subject.size()), 0, 0, match.get(), nullptr);
    // The first ovector pair spans the whole match. It starts at offset 0 because of '^', so an
    // end equal to the subject's length means the whole subject matched.
    return found > 0 && pcre2_get_ovector_pointer(match.get())[1] == PCRE2_SIZE(subject.size());
}

QString ChoiceLine(const QString &english, const QString &caption)
{
    return caption == english ? english : english + QStringLiteral(" (") + caption + QLatin1Char(')');
}

QString FeedbackMessage(const QString &boxText)
{
    QString text = boxText.trimmed();
    // CR LF goes to LF first, so the lone-CR pass that follows cannot turn each CR LF pair into
    // two breaks. For example, "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString FeedbackText(const QString &choiceLine, const QString &message)
{
    // A single CR, not CR LF, separates the choice from the message. An empty choice line sends
    // the message unchanged.
    return choiceLine.isEmpty() ? message : choiceLine + QLatin1Char('\r') + message;
}

QStringList FeedbackFields(const QString &caption, const QString &versionText, const QString &feedbackText,
                           const QString &email)
{
    // The four fixed lines always come first, in this order. The email line is added last, and
    // only when an address is given.
    QStringList lines{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + caption,
                      QStringLiteral("version=") + versionText, QStringLiteral("feedback=") + feedbackText};
    if (!email.isEmpty())
        lines.append(QStringLiteral("email=") + email);
    return lines;
}

bool FeedbackDelivered(const QString &answer)
{
    // Blanks and line breaks around the answer are ignored, but the comparison is case-sensitive:
    // "ok" or "OK." count as not delivered.
    return answer.trimmed() == QLatin1String("OK");
}
