#pragma once

#include <QString>
#include <stdexcept>

// Failure codes a dictation or recording start reports, carried in the failure text so that the
// window can tell the user which part is missing.
namespace MicrophoneCode {
inline constexpr quint32 NoRecognizer = 0x80045077;   // no speech model installed
inline constexpr quint32 NoAudioInput = 0x80045078;   // the sound server has no input device
inline constexpr quint32 NoAudioService = 0x80045009; // no sound server answers
inline constexpr quint32 Failed = 0x80004005;         // anything else
} // namespace MicrophoneCode

// A microphone or recognizer that cannot start. failureText() is the description followed by the
// code as eight lower-case hexadecimal digits, e.g. "... (error 80045077)".
class MicrophoneError : public std::runtime_error
{
public:
    MicrophoneError(quint32 code, const QString &description);

    quint32 code() const { return m_code; }
    QString description() const { return m_description; }
    QString failureText() const { return m_failureText; }

private:
    quint32 m_code;
    QString m_description;
    QString m_failureText;
};
