#pragma once

#include <QList>
#include <QString>

// One value of the main window that "settings.ini" remembers.
struct SettingKey
{
    QString name;         // the key in the section "Settings"
    QString control;      // objectName of the control that shows it; its change handler is <control>Change
    bool secret = false;  // an API key: kept in the system's secret store when there is one
    QString defaultValue; // what the control shows before anything is remembered
};

// The language file chosen in the language chooser. Kept apart from RememberedSettings(): no
// control shows it, and it is read once, when the window chooses its language.
inline const QString LanguageSettingKey = QStringLiteral("Language");

// Every remembered value, in the order they are loaded.
const QList<SettingKey> &RememberedSettings();

// The row of that key (names match without regard to case), or nullptr.
const SettingKey *FindSetting(const QString &name);
