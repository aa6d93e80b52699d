#pragma once

#include <QString>
#include <QStringList>

// What the feedback form sends: its text, the reply address check and the field lines.

// True when the address (blanks around it trimmed away first) looks like name@host.domain.
bool IsValidEmailAddress(const QString &address);

// "I like it!" as it stands, or "I like it! (<caption>)" when the caption was translated.
QString ChoiceLine(const QString &english, const QString &caption);

// The message trimmed, its lines joined by CR LF; empty when only blanks and line breaks.
QString FeedbackMessage(const QString &boxText);

// The choice line and a CR before the message, when there is a choice.
QString FeedbackText(const QString &choiceLine, const QString &message);

// cmd, appname, version, feedback and, when an address is given, email.
QStringList FeedbackFields(const QString &caption, const QString &versionText, const QString &feedbackText,
                           const QString &email);

// The service accepted the feedback: its answer, trimmed, is exactly "OK".
bool FeedbackDelivered(const QString &answer);

inline constexpr int FeedbackTimeoutMs = 3000;
