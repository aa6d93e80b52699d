#include "maker/answertext.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>

namespace {

// The running key of the scrambler: any three values serve, as long as both directions share them.
constexpr quint16 StartKey = 0xB7E1;
constexpr quint16 KeyMultiplier = 0x3A6B;
constexpr quint16 KeyAddend = 0x2C49;

quint16 nextKey(quint16 key, quint8 scrambled)
{
    return static_cast<quint16>((quint32(key) + scrambled) * KeyMultiplier + KeyAddend);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QStringList AnswerLines(const QString &answer)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        const QChar c = answer.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(answer.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < answer.size() && answer.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < answer.size())
        lines.append(answer.mid(start));
    return lines;
}

QString AnswerLine(const QStringList &lines, int number)
{
    return number >= 1 && number <= lines.size() ? lines.at(number - 1) : QString();
}

QString ReadTagValue(const QString &line, const QString &tagName)
{
    if (line.isEmpty() || tagName.isEmpty())
        return {};
    const QString tag = tagName.toLower();
    const QString opening = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString closing = QStringLiteral("</") + tag + QLatin1Char('>');
    if (line.size() < opening.size() + closing.size() || !line.startsWith(opening) || !line.endsWith(closing))
        return {};
    return line.mid(opening.size(), line.size() - opening.size() - closing.size());
}

bool IsWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString ScrambleText(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString digits;
    digits.reserve(bytes.size() * 2);
    quint16 key = StartKey;
    for (const char c : bytes) {
        const auto scrambled = static_cast<quint8>(static_cast<quint8>(c) ^ (key >> 8));
        digits.append(QLatin1Char(hex[scrambled >> 4]));
        digits.append(QLatin1Char(hex[scrambled & 0x0F]));
        key = nextKey(key, scrambled);
    }
    return digits;
}

QString UnscrambleText(const QString &digits)
{
    // Digit by digit: upper-casing the whole text first would turn letters such as U+FB00 (ff)
    // into digits and shift every pair after them.
    QByteArray plain;
    plain.reserve(digits.size() / 2);
    quint16 key = StartKey;
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        const int high = hexValue(digits.at(i));
        const int low = hexValue(digits.at(i + 1));
        if (high < 0 || low < 0)
            return {};
        const auto scrambled = static_cast<quint8>(high * 16 + low);
        plain.append(static_cast<char>(scrambled ^ (key >> 8)));
        key = nextKey(key, scrambled);
    }
    // A leading U+FEFF is part of the text that was scrambled, not a byte-order mark to drop.
    // Stateless: a sequence cut off at the end still reads as a replacement character.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return utf8.decode(plain);
}
