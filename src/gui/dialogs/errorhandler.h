#pragma once

#include <QString>
#include <exception>
#include <utility>

// The application's last word on an error no command handled: the message (with a full
// stop added when it ends in a character above '.'), titled with the application title.
void ShowGeneralError(const QString &message);

// Runs a user command and reports whatever it throws through ShowGeneralError,
// so no exception ever unwinds through Qt's event loop.
template <typename Command> void RunGuarded(Command &&command)
{
    try {
        std::forward<Command>(command)();
    } catch (const std::exception &error) {
        ShowGeneralError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowGeneralError(QStringLiteral("Unknown error"));
    }
}
