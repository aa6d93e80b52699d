#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum class FileDialogKind
{
    Open,
    Save
};

// One use of a file dialog, as it is about to be shown.
struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    QStringList filters; // Qt's form: "Audio File (*.mp3 *.flac)"
    int selectedFilter = 0;
    QString defaultSuffix; // without the dot
    QString fileName;      // the name chosen last time, offered again
    bool confirmOverwrite = false;
};

// Replaces the modal dialog: returns the chosen path, or an empty text for Cancel.
// Tests answer dialogs in advance with it. An empty function restores the dialog.
using FileDialogAnswerer = std::function<QString(const FileDialogRequest &)>;
void SetFileDialogAnswerer(FileDialogAnswerer answerer);

// Turns "name|patterns|name|patterns" (patterns separated by ';') into Qt's filter list.
// "*.*" stands for any file, as it does on Windows.
QStringList FileDialogFilters(const QString &pairs);

// Adds ".suffix" to a file name that has no extension, as the dialog does with a typed name.
QString WithDefaultSuffix(const QString &path, const QString &suffix);

// An open or save dialog that keeps its settings and the last chosen file name between uses.
// The read-only box of other platforms does not exist here; the dialog can be resized.
class FileDialog : public QObject
{
    Q_OBJECT

public:
    // The parent is the window the dialog is shown over.
    FileDialog(FileDialogKind kind, QWidget *parent);

    void setFilter(const QString &pairs) { m_filters = FileDialogFilters(pairs); }
    void setFilterIndex(int index) { m_filterIndex = index; }
    void setDefaultExt(const QString &suffix) { m_defaultSuffix = suffix; }
    // Save dialogs ask by default before replacing an existing file.
    void setConfirmOverwrite(bool confirm) { m_confirmOverwrite = confirm; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Shows the dialog; true when a file was chosen, its full path then in fileName().
    bool execute();

private:
    QString runDialog(const FileDialogRequest &request);

    FileDialogKind m_kind;
    QStringList m_filters;
    int m_filterIndex = 0;
    QString m_defaultSuffix;
    QString m_fileName;
    bool m_confirmOverwrite;
};
