#include "app/appform.h"
#include "app/settingkeys.h"
#include "app/settingsstore.h"
#include "localisation/languagefiles.h"
#include "localisation/languageids.h"
#include "localisation/translateform.h"

// The window's language: chosen once while the window is made, from the chooser's last choice
// when there is one, else from the user's display language; changed only by a restart.

void TAppForm::chooseLanguage()
{
    const QString remembered =
        IniFile(m_settingsStore->filePath()).readString(SettingsSection, LanguageSettingKey);
    InitLanguage(remembered, m_identity.executableFolder, UserDisplayLanguage());
}

void TAppForm::SetLanguageFile(const QString &Filename)
{
    // Throws IniWriteError: the chooser does not restart when the choice cannot be kept.
    m_settingsStore->write(LanguageSettingKey, Filename);
}

void TAppForm::Language1Click()
{
    TTranslateForm chooser(this);
    chooser.exec();
}
