#include "app/icons.h"

#include <mutex>

static void loadIconResources()
{
    // The resources live in a static library; they must be registered by hand.
    Q_INIT_RESOURCE(resources);
}

QIcon AppIcon(const QString &name)
{
    static std::once_flag loaded;
    std::call_once(loaded, loadIconResources);
    // SVG icons scale to any device pixel ratio, so they stay sharp on high-DPI screens.
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}
