/*
 * Parses the address strictly and passes it to QDesktopServices only when it is valid and its
 * scheme, compared without case, is http or https.
 */
#include "dialogs/webpage.h"

#include <QDesktopServices>
#include <QUrl>

void OpenWebPage(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}
