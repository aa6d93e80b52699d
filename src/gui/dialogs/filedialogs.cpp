/*
 * Builds file-dialog filters and runs open or save dialogs that keep their settings between
 * showings, with one process-wide answerer able to stand in for the modal dialog.
 * FileDialog::execute packs its fields into a FileDialogRequest and hands it to the answerer when
 * one is set, or to runDialog otherwise. On a non-empty answer it stores the absolute native path,
 * with the default suffix added, in m_fileName, so the next showing starts from that file.
 */
#include "dialogs/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

FileDialogAnswerer &answerer()
{
    // A function-local static, created on first use and shared by every FileDialog, so setting it
    // affects all dialogs until it is cleared.
    static FileDialogAnswerer instance;
    return instance;
}

} // namespace

void SetFileDialogAnswerer(FileDialogAnswerer newAnswerer)
{
    answerer() = std::move(newAnswerer);
}

QStringList FileDialogFilters(const QString &pairs)
{
    QStringList filters;
    const QStringList parts = pairs.split(QLatin1Char('|'));
    // Steps over name/pattern pairs; a trailing name with no pattern part is dropped. Example:
    // "Audio|*.mp3; *.flac|All|*.*" gives "Audio (*.mp3 *.flac)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            // On Windows "*.*" also matches names without a dot; Qt's "*" does the same here.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' '))));
    }
    return filters;
}

QString WithDefaultSuffix(const QString &path, const QString &suffix)
{
    const QString name = QFileInfo(path).fileName();
    // Any dot in the name keeps it as it is, even a leading one as in ".hidden". Example:
    // "C:/music/song" with suffix "mp3" becomes "C:/music/song.mp3", while "song.ogg" stays as it
    // is.
    if (suffix.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + suffix;
}

FileDialog::FileDialog(FileDialogKind kind, QWidget *parent)
    : QObject(parent), m_kind(kind), m_confirmOverwrite(kind == FileDialogKind::Save)
{
}

bool FileDialog::execute()
{
    FileDialogRequest request;
    request.kind = m_kind;
    request.filters = m_filters;
    request.selectedFilter = m_filterIndex;
    request.defaultSuffix = m_defaultSuffix;
    request.fileName = m_fileName;
    // Overwrite confirmation only ever reaches save dialogs, even if it was switched on for an
    // open dialog.
    request.confirmOverwrite = m_kind == FileDialogKind::Save && m_confirmOverwrite;

    // The answerer is checked on each call, so a test can install or clear it between showings.
    const QString chosen = answerer() ? answerer()(request) : runDialog(request);
    if (chosen.isEmpty())
        return false;
    // The suffix is added here as well as by the dialog, so a path returned by an answerer gets
    // the same treatment as a typed name.
    m_fileName =
        QDir::toNativeSeparators(QFileInfo(WithDefaultSuffix(chosen, m_defaultSuffix)).absoluteFilePath());
    return true;
}

QString FileDialog::runDialog(const FileDialogRequest &request)
{
    QFileDialog dialog(qobject_cast<QWidget *>(parent()));
    const bool saving = request.kind == FileDialogKind::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setSizeGripEnabled(true);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        // An index outside the list leaves Qt's own choice of filter.
        if (request.selectedFilter >= 0 && request.selectedFilter < request.filters.size())
            dialog.selectNameFilter(request.filters[request.selectedFilter]);
    }
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The last chosen file reopens the dialog in its folder with its name already filled in.
    if (!request.fileName.isEmpty()) {
        const QFileInfo last(request.fileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // Only the first selected file is used.
    return files.isEmpty() ? QString() : files.constFirst();
}
