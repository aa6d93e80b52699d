/*
 * Finds an entry function in one of the application's own shared libraries, trying the
 * executable's folder first and then the module folder below it, and collects each folder's
 * failure message for the caller.
 */
#include "platform/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

QString executableFolder()
{
    // Without an application object the folder comes from the /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QStringList moduleFolders()
{
    const QDir beside(executableFolder());
    // The module folder is joined to the executable's folder and cleaned, so a relative setting is
    // resolved against it.
    return {beside.path(), QDir::cleanPath(beside.filePath(QStringLiteral(VOXTREL_MODULE_FOLDER)))};
}

} // namespace

ModuleEntry ResolveModuleEntry(const QString &module, const char *entry, QString *problem)
{
    QStringList reasons;
    for (const QString &folder : moduleFolders()) {
        // Loading a library that is loaded already only counts it once more.
        QLibrary library(QDir(folder).filePath(QStringLiteral("voxtrel-") + module));
        // Keeps the library loaded after this QLibrary object is gone, so the returned pointer
        // stays valid.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        if (const QFunctionPointer found = library.resolve(entry))
            return found;
        reasons << library.errorString();
    }
    if (problem)
        *problem = QStringLiteral("The %1 module of this application cannot be loaded: %2")
                       .arg(module, reasons.join(QStringLiteral("; ")));
    return nullptr;
}
