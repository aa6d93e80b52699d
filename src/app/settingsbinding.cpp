/*
 * Each of these TAppForm members, the settings load, bind and flush and the edit and combo-box
 * change handlers, has an empty body here.
 */
#include "app/appform.h"

// The remembered controls and "settings.ini".

void TAppForm::loadSettings() {}
void TAppForm::bindSettings() {}
void TAppForm::flushSettings() {}
void TAppForm::Edit1Change() {}
void TAppForm::Edit2Change() {}
void TAppForm::Edit5Change() {}
void TAppForm::Edit6Change() {}
void TAppForm::Edit8Change() {}
void TAppForm::Edit9Change() {}
void TAppForm::Edit12Change() {}
void TAppForm::ComboBox1Change() {}
void TAppForm::ComboBox2Change() {}
