/*
 * Builds the failure text once and uses it as both what() and failureText(); for example, code
 * 0x80004005 with "No input" gives "No input (error 80004005)".
 */
#include "microphone/microphoneerror.h"

namespace {

QString failureTextOf(quint32 code, const QString &description)
{
    return QStringLiteral("%1 (error %2)").arg(description).arg(code, 8, 16, QLatin1Char('0'));
}

} // namespace

MicrophoneError::MicrophoneError(quint32 code, const QString &description)
    : std::runtime_error(failureTextOf(code, description).toStdString()), m_code(code),
      m_description(description), m_failureText(failureTextOf(code, description))
{
}
