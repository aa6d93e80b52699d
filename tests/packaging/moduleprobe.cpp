// Run from an installed copy's bin folder: finds each of the application's modules the way the
// application does, and fails naming any it cannot load.
#include "microphone/moduleinterface.h"
#include "platform/httptransport.h"
#include "platform/modules.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::pair<QString, const char *> entries[] = {
        {QStringLiteral("http"), HttpEntriesEntry}, {QStringLiteral("microphone"), MicrophoneEntriesEntry}};
    int missing = 0;
    for (const auto &[module, entry] : entries) {
        QString problem;
        if (!ResolveModuleEntry(module, entry, &problem)) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            ++missing;
        }
    }
    return missing;
}
