#pragma once

#include <QByteArray>
#include <QString>

// Speech spoken by flite (voices "slt", "rms"), which the offline recognizer understands nearly
// word for word, followed by `silenceAfter` seconds of quiet.

// As a 16 kHz mono 16-bit PCM WAV file in the folder; the path, or empty with a warning.
QString WriteSpeechWav(const QString &folder, const QString &fileName, const QString &text,
                       const QString &voice = QStringLiteral("slt"), double silenceAfter = 1.0);

// The bare samples (16 kHz mono, signed 16-bit little-endian) of the same; empty on failure.
QByteArray SpeechSamples(const QString &text, const QString &voice = QStringLiteral("slt"),
                         double silenceAfter = 1.0);
