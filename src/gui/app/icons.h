#pragma once

#include <QIcon>
#include <QString>

// Our own drawings from the resources, by file name without ".svg" (e.g. "load").
QIcon AppIcon(const QString &name);
