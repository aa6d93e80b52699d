#include "platform/secretstore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>

namespace {

// The background writes of the whole process, one slot per entry. Kept apart from the
// stores so that a window that goes away while its last keystroke is being stored does
// not cut that write short, and the next window's read waits for it.
class SecretJobs : public QObject
{
    Q_OBJECT

public:
    static SecretJobs &instance()
    {
        static QPointer<SecretJobs> jobs;
        if (!jobs)
            jobs = new SecretJobs(QCoreApplication::instance());
        return *jobs;
    }

    bool idle() const { return m_slots.isEmpty(); }

    void enqueue(const QString &service, const QString &key, const QString &value, SecretStore *owner,
                 const QString &name)
    {
        const QString id = service + QLatin1Char('\n') + key;
        Slot &slot = m_slots[id];
        slot.service = service;
        slot.key = key;
        slot.next = Request{value, owner, name};
        if (!slot.busy)
            startNext(id);
    }

Q_SIGNALS:
    // Some job of this process has finished.
    void progressed();

private:
    using QObject::QObject;

    struct Request
    {
        QString value;
        QPointer<SecretStore> owner;
        QString name;
    };

    struct Slot
    {
        QString service;
        QString key;
        std::optional<Request> next;
        bool busy = false;
    };

    void startNext(const QString &id);

    QHash<QString, Slot> m_slots;
};

QKeychain::Job *makeStoreJob(const QString &service, const QString &key, const QString &value)
{
    QKeychain::Job *job = nullptr;
    if (value.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(service);
    } else {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setTextData(value);
        job = write;
    }
    job->setKey(key);
    job->setAutoDelete(true);
    return job;
}

bool succeeded(const QKeychain::Job *job)
{
    // Removing an entry that is not there has done what was asked.
    const bool removal = qobject_cast<const QKeychain::DeletePasswordJob *>(job) != nullptr;
    return job->error() == QKeychain::NoError || (removal && job->error() == QKeychain::EntryNotFound);
}

void SecretJobs::startNext(const QString &id)
{
    Slot &slot = m_slots[id];
    const Request request = *slot.next;
    slot.next.reset();
    slot.busy = true;
    QKeychain::Job *job = makeStoreJob(slot.service, slot.key, request.value);
    connect(job, &QKeychain::Job::finished, this, [this, id, request](QKeychain::Job *done) {
        const bool ok = succeeded(done);
        Slot &finished = m_slots[id];
        finished.busy = false;
        if (finished.next)
            startNext(id);
        else
            m_slots.remove(id);
        if (SecretStore *owner = request.owner.data()) {
            if (ok)
                Q_EMIT owner->written(request.name);
            else
                Q_EMIT owner->writeFailed(request.name);
        }
        Q_EMIT progressed();
    });
    job->start();
}

// What a job we wait for ended with. Shared with the job's handler, so a job that
// outlives our wait finishes harmlessly.
struct Outcome
{
    bool finished = false;
    bool ok = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

std::shared_ptr<Outcome> startTracked(QKeychain::Job *job)
{
    auto outcome = std::make_shared<Outcome>();
    SecretJobs *jobs = &SecretJobs::instance();
    QObject::connect(job, &QKeychain::Job::finished, jobs, [outcome, jobs](QKeychain::Job *done) {
        outcome->finished = true;
        outcome->ok = succeeded(done);
        outcome->error = done->error();
        if (const auto *read = qobject_cast<const QKeychain::ReadPasswordJob *>(done))
            outcome->text = read->textData();
        Q_EMIT jobs->progressed();
    });
    job->start();
    return outcome;
}

// Runs the event loop until done() holds or the deadline passes. The jobs report through
// the event loop; user input waits meanwhile, so nothing re-enters the caller.
bool waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&SecretJobs::instance(), &SecretJobs::progressed, &loop, &QEventLoop::quit);
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

const QString ProbeName = QStringLiteral("Probe");

} // namespace

SecretStore::SecretStore(QString service, QString scope, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_scope(std::move(scope))
{
}

QString SecretStore::entryKey(const QString &name) const
{
    return m_scope.isEmpty() ? name : m_scope + QLatin1Char('|') + name;
}

void SecretStore::probeInBackground()
{
    const auto trial = startTracked(makeStoreJob(m_service, entryKey(ProbeName), ProbeName));
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&SecretJobs::instance(), &SecretJobs::progressed, this, [this, trial, connection] {
        if (!trial->finished || m_probeAnswered)
            return;
        QObject::disconnect(*connection);
        m_probeAnswered = true;
        m_available = trial->ok;
        if (m_available)
            startTracked(makeStoreJob(m_service, entryKey(ProbeName), QString()));
        Q_EMIT probed(m_available);
    });
}

void SecretStore::readInBackground(const QStringList &names)
{
    // Reads start once no write of ours is pending, so they see the latest values.
    auto reads = std::make_shared<QList<std::pair<QString, std::shared_ptr<Outcome>>>>();
    auto started = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto step = [this, names, reads, started, done, connection] {
        if (*done)
            return;
        if (!*started) {
            if (!SecretJobs::instance().idle())
                return;
            *started = true;
            for (const QString &name : names) {
                auto *job = new QKeychain::ReadPasswordJob(m_service);
                job->setKey(entryKey(name));
                job->setAutoDelete(true);
                reads->append({name, startTracked(job)});
            }
        }
        if (!std::all_of(reads->cbegin(), reads->cend(),
                         [](const auto &read) { return read.second->finished; }))
            return;
        *done = true;
        QObject::disconnect(*connection);
        QHash<QString, QString> found;
        for (const auto &[name, outcome] : std::as_const(*reads)) {
            if (outcome->error == QKeychain::NoError)
                found.insert(name, outcome->text);
        }
        Q_EMIT readDone(found);
    };
    *connection = connect(&SecretJobs::instance(), &SecretJobs::progressed, this, step);
    // Nothing may be pending and nothing asked for: answer from the event loop all the same.
    QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void SecretStore::write(const QString &name, const QString &value)
{
    SecretJobs::instance().enqueue(m_service, entryKey(name), value, this, name);
}

bool SecretStore::flush(std::chrono::milliseconds timeout)
{
    return waitUntil([] { return SecretJobs::instance().idle(); }, QDeadlineTimer(timeout));
}

#include "secretstore.moc"
