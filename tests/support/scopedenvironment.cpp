/*
 * Records whether the variable existed and its old value before overwriting it, so the destructor
 * can restore or unset it.
 */
#include "support/scopedenvironment.h"

ScopedEnvironment::ScopedEnvironment(const char *name, const QString &value)
    : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
{
    qputenv(name, value.toLocal8Bit());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_wasSet)
        qputenv(m_name.constData(), m_saved);
    else
        qunsetenv(m_name.constData());
}
