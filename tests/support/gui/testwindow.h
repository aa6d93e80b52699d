#pragma once

#include "app/appform.h"

#include <QString>
#include <memory>

// The main window on the given folders, shown and exposed, with its update check stopped. When the platform
// never exposes it, the running test is failed (init() then skips its test) and the window is still returned.
std::unique_ptr<TAppForm> OpenTestWindow(const QString &exeFolder, const QString &configFolder);

// The child of that type and name, or nullptr with a warning naming what is missing.
template <typename T> T *NamedChild(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}
