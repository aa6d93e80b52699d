#pragma once

#include "jobs/jobcontrol.h"
#include "maker/appregistry.h"
#include "platform/httpclient.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The update check: at most five accepted answers a day, the notice of a different version
// raised by the first four, and an "IMPORTANT" notice whenever the service sends one.

inline constexpr int UpdateCheckTimeoutMs = 10000;
inline constexpr int DailyAnswerLimit = 5;

// Today's date as the user's short date format writes it: the text LastUpdateCheck holds.
QString DateText(const QDate &date);

// No request today: the day's accepted answers are used up.
bool DailyLimitReached(const QString &storedDate, int storedCount, const QString &today);
// The count after one more accepted answer: on from the stored one the same day, else 1.
int NextDailyCount(const QString &storedDate, int storedCount, const QString &today);
// A version other than ours, dots aside a whole number, notices on, and one of the day's first four.
bool UpdateNoticeDue(const QString &serverVersion, const QString &versionText, int showUpdate, int newCount);

// What an answer of the service says. "ERROR…" refuses the check; otherwise line 1 carries the
// version and line 2 the download address (each empty unless its line is exactly the tag), and
// line 6 a notice, kept only when it holds more than blanks.
struct CheckAnswer
{
    bool refused = false;
    std::optional<QString> serverVersion; // nothing: the answer has no such line
    std::optional<QString> downloadAddress;
    QString notice;
};
CheckAnswer ReadCheckAnswer(const QString &answer);

// cmd, appname, version, os, local and guid.
QStringList CheckFields(const QString &caption, const QString &versionText, const QString &osDescription,
                        const QString &localeName, const QString &machineGuid);

struct CheckResult
{
    bool updateAvailable = false;
    int showUpdate = 1;
    QString serverVersion;
    QString downloadAddress;
};

// What the check needs from its surroundings; tests give a fixed day and their own machine.
struct CheckEnvironment
{
    QString caption;
    QString versionText;
    QString registryPath;
    HttpClient::Options client;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<QString()> machineGuid; // may throw
    std::function<QString()> osDescription;
    std::function<QString()> localeName;
    // Shows the notice and returns once the user has closed it (a modal box).
    std::function<void(const QString &notice)> showNotice;
};

// One check per process. Run() does its work on the caller's thread, with only the request on
// a worker; the window reads result() once finished() is true.
class TChecker : public QObject
{
    Q_OBJECT

public:
    explicit TChecker(CheckEnvironment environment, QObject *parent = nullptr);
    ~TChecker() override;

    QCoro::Task<> Run();

    bool finished() const { return m_finished; }
    const CheckResult &result() const { return m_result; }
    // The key the check opened, kept for the notifications command.
    AppRegistry &registry() { return *m_registry; }
    // Ends a request still waiting (the window is closing); the check then finishes unused.
    void finishNow() { m_control.finishNow(); }

private:
    CheckEnvironment m_environment;
    JobControl m_control;
    std::unique_ptr<AppRegistry> m_registry;
    CheckResult m_result;
    bool m_finished = false;
};
