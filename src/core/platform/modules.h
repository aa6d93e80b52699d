#pragma once

#include <QString>

// The application's own modules (libvoxtrel-<name>.so): parts that bring heavy libraries with
// them and are loaded on first use, so that start-up does not wait for those libraries.
// Looked for beside the executable (a portable copy), else in the folder where an installed
// copy keeps them, which is also where a build puts them for every program of the build.
// A module, once loaded, stays for the rest of the run.

using ModuleEntry = void (*)();

// The entry point of that name in that module, or nullptr with `problem` saying why.
ModuleEntry ResolveModuleEntry(const QString &module, const char *entry, QString *problem);
