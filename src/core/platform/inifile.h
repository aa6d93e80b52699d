#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// A write that could not be completed. The file on disk is left as it was.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString &path);

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// An INI file read and written the way the Windows profile functions do it:
// section and key names match without regard to case, a value is the text after
// the first '=' with blanks and one pair of enclosing quotes removed, the first of
// duplicate keys wins, and lines starting with ';' are comments.
//
// Nothing is cached: every call reads the file as it is on disk, so changes made by
// another process are seen at once and the last write of a key wins.
//
// Encodings: a file starting with a UTF-16 byte-order mark stays UTF-16 with that
// mark. Any other file is read as UTF-8 when it is valid UTF-8 (a UTF-8 mark is kept),
// else as Windows-1252; a Windows-1252 file is rewritten as UTF-8 on its next write,
// and new files are UTF-8 without a mark. Line endings: every existing line keeps its
// own; added lines take the file's first line ending; new files use CR LF, as files
// written on Windows do. A last line without a line ending gets one when a line is added
// after it: CR LF when its text ends in a lone CR, which then stays part of its value.
//
// Values are stored whole, however long. A line break inside a value cannot be
// stored on one line, so each CR, LF or CR LF in it is written as one space. A value
// that the reader would otherwise trim or unquote is written inside double quotes,
// so it reads back unchanged.
class IniFile
{
public:
    explicit IniFile(QString path);

    // Full path of the file, with native separators.
    const QString &path() const { return m_path; }

    // The value of the first matching key, or defaultValue when the file, the section
    // or the key is missing or the file cannot be read.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;

    // Section names in file order, each name once, spelled as at its first occurrence.
    QStringList sections() const;
    // Key names of the section in file order, each name once, spelled as in the file.
    QStringList keys(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;

    // Replaces the key's line in place, or adds the key at the end of its section, or
    // adds the section at the end of the file. Every other line is kept as it was.
    // The file is replaced atomically (new file, flush, sync, rename); a missing file
    // is created, a missing folder is not. Throws IniWriteError when the file exists
    // but cannot be read, or cannot be replaced; the old file is then left intact.
    // Throws std::invalid_argument for a section or key name that cannot be written
    // as one INI line.
    void writeString(const QString &section, const QString &key, const QString &value);

    // Takes every line of the key out of every occurrence of the section, so that no
    // copy of the value is left behind. Every other line is kept as it was, and the file
    // is replaced atomically as by writeString(). A missing file or key is left alone.
    // Throws IniWriteError when the file cannot be read or replaced.
    void removeKey(const QString &section, const QString &key);

private:
    QString m_path;
};
