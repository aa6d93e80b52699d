#include "app/appform.h"

// Loading, saving and the edit commands of the result boxes.

void TAppForm::buildContextMenus() {}
QPlainTextEdit *TAppForm::activeResultBox() const { return nullptr; }
void TAppForm::Load1Click() {}
void TAppForm::Save1Click() {}
void TAppForm::U1Click() {}
void TAppForm::C1Click() {}
void TAppForm::C2Click() {}
void TAppForm::P1Click() {}
void TAppForm::D1Click() {}
void TAppForm::S1Click() {}
void TAppForm::Copy1Click() {}
void TAppForm::CopyAll1Click() {}
