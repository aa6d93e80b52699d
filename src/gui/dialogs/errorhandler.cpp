/*
 * Shows a message in an error box titled with the application title, appending '.' when its last
 * character sorts above '.'.
 */
#include "dialogs/errorhandler.h"

#include "app/identity.h"
#include "dialogs/messagedialog.h"

void ShowGeneralError(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += QLatin1Char('.');
    const QString title = ApplicationTitle;
    ShowMessageBox(text, title, DialogKind::Error);
}
