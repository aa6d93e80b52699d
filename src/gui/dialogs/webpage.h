#pragma once

#include <QString>

// Opens a web page in the user's browser. Only http and https addresses are opened;
// failures are silent, as a help link has nothing useful to report.
void OpenWebPage(const QString &address);
