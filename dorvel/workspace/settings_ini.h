// Dorvel's settings file: an INI file (sections in square brackets, key=value lines) read whole
// into memory and written back atomically. Section and key names are compared ignoring case.
// Lines that a write does not concern are kept byte for byte, so the window layouts and the
// recently used files stored by other parts of the program survive every write.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::workspace {

class TSettingsIni {
public:
    // Reads fileName; a missing or unreadable file gives an empty storage.
    explicit TSettingsIni(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Section names in file order; key names of a section in file order.
    QStringList Sections() const;
    QStringList Keys(const QString &section) const;

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A value that is not a whole number gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // Stored as a whole number: 0 is false, any other number true.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Sets a value, adding the key (and the section) when missing. A section, key or value
    // holding a line break, or a key that is empty or holds "=", would break the file's lines:
    // such a write is refused (false).
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value); // 1 or 0

    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

    bool Modified() const { return FModified; }
    // Writes the file when something changed (atomically; the folder is created when missing).
    // True when the file holds the current content.
    bool UpdateFile();
    // The content as it would be written.
    QByteArray Content() const;

private:
    struct Range {
        qsizetype header = -1; // index of the "[section]" line, -1 when absent
        qsizetype end = -1;    // index after the section's last line
    };
    Range sectionRange(const QString &section) const;
    qsizetype keyLine(const Range &range, const QString &key) const;

    QString FFileName;
    QList<QByteArray> FLines;
    QByteArray FLineEnd = "\n";
    bool FModified = false;
};

} // namespace dorvel::workspace
