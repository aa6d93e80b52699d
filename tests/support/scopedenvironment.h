#pragma once

#include <QByteArray>
#include <QString>

// Sets an environment variable for the life of the object, then puts back what was there
// before: the old value, or no variable at all.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QString &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_saved;
};
