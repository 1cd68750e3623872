// Binding the database file types DB, DB3 and SQLITE to Dorvel on the desktop, the XDG way,
// in the user's own files only:
//  - the desktop entry  $XDG_DATA_HOME/applications/ostrel-dorvel.desktop (the program to run),
//  - one MIME package per extension  $XDG_DATA_HOME/mime/packages/ostrel-dorvel-<ext>.xml giving
//    the glob "*.<ext>" to the type application/x-ostrel-sqlite ("SQLite database"),
//  - the user's default for that type, and for the shared type application/vnd.sqlite3 that the
//    installed MIME definition gives the same files, in $XDG_CONFIG_HOME/mimeapps.list.
// A type counts as registered when the desktop entry runs this very program. Unregistering
// removes everything registering made and gives the default back what it was before.
#pragma once

#include <QString>
#include <QStringList>

namespace dorvel::workspace {

class TFileTypeRegistration {
public:
    static constexpr const char *MimeType = "application/x-ostrel-sqlite";
    // The type the system and the installed MIME definition give SQLite databases: bound too,
    // so the files open in Dorvel whichever of the two types the desktop finds.
    static constexpr const char *SharedMimeType = "application/vnd.sqlite3";
    static constexpr const char *DesktopFileName = "ostrel-dorvel.desktop";

    // programPath is the running program; dataHome and configHome the XDG folders.
    TFileTypeRegistration(const QString &programPath, const QString &dataHome, const QString &configHome);
    // The folders from the environment ($XDG_DATA_HOME / $XDG_CONFIG_HOME or their defaults).
    static TFileTypeRegistration ForCurrentUser(const QString &programPath);

    static QStringList Extensions() { return {QStringLiteral("DB"), QStringLiteral("DB3"), QStringLiteral("SQLITE")}; }

    // Whether the desktop entry's program is this program (the extension is not looked at).
    bool IsRegistered() const;
    // Registers one extension ("DB", ".db", ...); false when a file could not be written.
    bool Register(const QString &extension);
    // Removes the extension and, with it, the program binding the others share.
    bool Unregister(const QString &extension);

    QString DesktopFilePath() const;
    QString PackagePath(const QString &extension) const;
    QString MimeAppsPath() const;

private:
    static QString normalized(const QString &extension);
    void refreshMimeDatabase() const;

    QString FProgramPath;
    QString FDataHome;
    QString FConfigHome;
};

} // namespace dorvel::workspace
