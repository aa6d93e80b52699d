// Runs a fuzz target once over each of its seeds and corpus files, as an ordinary test, so a
// past finding stays fixed in builds without libFuzzer.
//
//   replay_<target> [FILE|FOLDER]...      the seeds, then every file named or inside a folder named
//   replay_<target> --write-seeds FOLDER  writes the seeds into the folder, to start a corpus

#include "fuzzinput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Named when the process dies, so a crash says which input did it.
char g_current[4096];

void sayWhichInput(int signal)
{
    const char *prefix = "\nwhile running input: ";
    (void)!write(STDERR_FILENO, prefix, std::strlen(prefix));
    (void)!write(STDERR_FILENO, g_current, std::strlen(g_current));
    (void)!write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void run(const QString &name, const QByteArray &input)
{
    std::snprintf(g_current, sizeof g_current, "%s", name.toLocal8Bit().constData());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
}

int writeSeeds(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 1;
    for (const FuzzSeed &seed : FuzzSeeds()) {
        QFile file(QDir(folder).filePath(seed.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.input) != seed.input.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0)
        return writeSeeds(QString::fromLocal8Bit(argv[2]));

    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, sayWhichInput);

    int count = 0;
    for (const FuzzSeed &seed : FuzzSeeds()) {
        run(QStringLiteral("seed ") + seed.name, seed.input);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
            files.sort();
            if (files.isEmpty()) {
                std::fprintf(stderr, "no inputs in %s\n", qPrintable(path));
                return 1;
            }
        } else {
            files.append(path);
        }
        for (const QString &file : std::as_const(files)) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            run(file, in.readAll());
            ++count;
        }
    }
    std::printf("%d inputs replayed\n", count);
    return 0;
}
