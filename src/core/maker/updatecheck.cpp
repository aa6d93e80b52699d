/*
 * Decides whether to ask the maker's service for updates, sends the check, and records accepted
 * answers in the application's registry key. Run reads the stored date, count, address and
 * ShowUpdate flag, and stops early when notices are off or the day's answers are used up.
 * Otherwise it posts the check fields with the https-then-http fallback and parses the reply with
 * ReadCheckAnswer. Only an accepted answer writes the new date, count, version and scrambled
 * address. Every co_return after the JobControl scope is acquired sets finished().
 */
#include "maker/updatecheck.h"

#include "app/endpoints.h"
#include "maker/answertext.h"
#include "maker/makerexchange.h"
#include "platform/httpclient.h"

#include <QLocale>
#include <algorithm>

QString DateText(const QDate &date)
{
    // The stored text follows the locale's format. A stored date therefore equals today's text
    // only when both were written in the same format.
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

bool DailyLimitReached(const QString &storedDate, int storedCount, const QString &today)
{
    // For example, today's date stored with 5 is true, and yesterday's stored with 9 is false.
    return storedDate == today && storedCount >= DailyAnswerLimit;
}

int NextDailyCount(const QString &storedDate, int storedCount, const QString &today)
{
    // For example, today's date stored with 2 gives 3, and any other stored date gives 1.
    return storedDate == today ? storedCount + 1 : 1;
}

bool UpdateNoticeDue(const QString &serverVersion, const QString &versionText, int showUpdate, int newCount)
{
    // newCount of 5 or more blocks the notice, so the day's fifth accepted answer raises none.
    if (serverVersion == versionText || showUpdate != 1 || newCount >= DailyAnswerLimit)
        return false;
    // The dots are removed, then every remaining character must be a digit. "2.10.3" gives "2103"
    // and passes, while "2.1b" and "..." fail.
    const QString digits = QString(serverVersion).remove(QLatin1Char('.'));
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

CheckAnswer ReadCheckAnswer(const QString &answer)
{
    CheckAnswer read;
    // The refusal is tested on the raw answer, before it is split into lines, so only an answer
    // whose very first characters are "ERROR" is refused.
    read.refused = answer.startsWith(QLatin1String("ERROR"));
    if (read.refused)
        return read;
    const QStringList lines = AnswerLines(answer);
    // A missing line leaves its optional empty, so Run keeps the stored address, and a
    // serverVersion that is still empty.
    if (lines.size() >= 1)
        read.serverVersion = ReadTagValue(lines.at(0), QStringLiteral("version"));
    if (lines.size() >= 2)
        read.downloadAddress = ReadTagValue(lines.at(1), QStringLiteral("url"));
    const QString notice = ReadTagValue(AnswerLine(lines, 6), QStringLiteral("important"));
    // A notice of only blanks is dropped, and Run then shows nothing.
    if (!notice.trimmed().isEmpty())
        read.notice = notice;
    return read;
}

QStringList CheckFields(const QString &caption, const QString &versionText, const QString &osDescription,
                        const QString &localeName, const QString &machineGuid)
{
    return {QStringLiteral("cmd=check"),
            QStringLiteral("appname=") + caption,
            QStringLiteral("version=") + versionText,
            QStringLiteral("os=") + osDescription,
            QStringLiteral("local=") + localeName,
            QStringLiteral("guid=") + machineGuid};
}

TChecker::TChecker(CheckEnvironment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

TChecker::~TChecker()
{
    // The destructor's body runs before the members are destroyed, so any waiting request is ended
    // while m_control still exists.
    m_control.finishNow();
}

QCoro::Task<> TChecker::Run()
{
    // When the scope is not acquired, Run returns at once and finished() keeps whatever value it
    // had.
    JobControl::Scope scope(m_control);
    if (!scope.acquired())
        co_return;
    m_finished = false;
    bool failed = false;

    QString guid;
    try {
        // A machineGuid that throws marks the check failed, but Run goes on with an empty guid, so
        // the stored values still reach m_result.
        guid = m_environment.machineGuid ? m_environment.machineGuid() : QString();
    } catch (const std::exception &) {
        failed = true;
    }

    m_registry = std::make_unique<AppRegistry>(m_environment.registryPath);
    // An unopened key also marks failure, but the reads below still run and fill m_result.
    if (!m_registry->isOpen())
        failed = true;
    const QString storedDate = m_registry->readString(QStringLiteral("LastUpdateCheck"));
    const int storedCount = m_registry->readInteger(QStringLiteral("LastUpdateCheckCount"), 0);
    const QString storedUrl = m_registry->readString(QStringLiteral("CurrentURL"));
    // The address is stored scrambled. It is unscrambled here so that result() holds it even when
    // no request is made.
    if (!storedUrl.isEmpty())
        m_result.downloadAddress = UnscrambleText(storedUrl);
    m_result.showUpdate = m_registry->readInteger(QStringLiteral("ShowUpdate"), 1);

    const QString today = DateText(m_environment.today());
    // This early return writes nothing and shows no notice, and updateAvailable stays false.
    if (m_result.showUpdate == 0 || DailyLimitReached(storedDate, storedCount, today)) {
        m_finished = true;
        co_return;
    }

    const QStringList fields =
        CheckFields(m_environment.caption, m_environment.versionText,
                    m_environment.osDescription ? m_environment.osDescription() : QString(),
                    m_environment.localeName ? m_environment.localeName() : QString(), guid);
    QString answer;
    try {
        const QString path = Endpoints::MakerCheckPath;
        const HttpClient::Options client = m_environment.client;
        bool overHttp = false;
        answer = co_await PostToMakerWithFallback(path, fields, UpdateCheckTimeoutMs, client, m_control,
                                                  &overHttp);
        // An answer that needed the retry clears whatever failed before it, as the https
        // failure that led to the retry is cleared.
        if (overHttp)
            failed = false;
    } catch (const HttpError &) {
        failed = true;
    }
    // When the post threw, answer is empty and reads as neither refused nor carrying any value.
    const CheckAnswer read = ReadCheckAnswer(answer);
    if (read.refused)
        failed = true;
    // A failed or stopped check writes nothing to the key, so it doesn't use up one of the day's
    // answers.
    if (failed || m_control.isStopRequested()) {
        m_finished = true;
        co_return;
    }

    // The count is computed from the values read at the start of Run, not re-read.
    const int newCount = NextDailyCount(storedDate, storedCount, today);
    m_registry->writeString(QStringLiteral("LastUpdateCheck"), today);
    m_registry->writeInteger(QStringLiteral("LastUpdateCheckCount"), newCount);

    if (read.serverVersion) {
        m_result.serverVersion = *read.serverVersion;
        m_registry->writeString(QStringLiteral("CurrentVersion"), m_result.serverVersion);
    }
    if (read.downloadAddress) {
        m_result.downloadAddress = *read.downloadAddress;
        // The address is scrambled for storage, to match the UnscrambleText call made when Run
        // reads it.
        m_registry->writeString(QStringLiteral("CurrentURL"), ScrambleText(m_result.downloadAddress));
    }
    // showNotice is modal, so Run waits here, and updateAvailable and finished() are set only once
    // the user closes the box.
    if (!read.notice.isEmpty() && m_environment.showNotice)
        m_environment.showNotice(read.notice);

    // serverVersion may still be empty when the answer had no version line; empty digits then make
    // this false.
    m_result.updateAvailable =
        UpdateNoticeDue(m_result.serverVersion, m_environment.versionText, m_result.showUpdate, newCount);
    m_finished = true;
}
