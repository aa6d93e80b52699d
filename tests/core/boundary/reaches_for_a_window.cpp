// Built with voxtrel_core's include paths only: it must not compile, because core sees no window.
#include "app/appform.h"

#include <QMessageBox>
