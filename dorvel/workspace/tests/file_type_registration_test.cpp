// Registering the database file types in the user's XDG files, and undoing it.
#include "file_type_registration.h"
#include "settings_ini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace dorvel::workspace {
namespace {

// Each test gets a fresh temporary folder that takes the place of the user's data and config
// folders. The program path holds a space, so quoting in the desktop entry is exercised.
class FileTypeRegistrationTest : public ::testing::Test {
protected:
    QString data() const { return folder.path() + QStringLiteral("/data"); }
    QString config() const { return folder.path() + QStringLiteral("/config"); }
    QString program() const { return folder.path() + QStringLiteral("/bin dir/dorvel"); }
    // Each call builds a new registration over the same three paths, so any state between calls
    // lives only in the files.
    TFileTypeRegistration registration() const { return TFileTypeRegistration(program(), data(), config()); }

    // Every file below the folder with its content, to compare before and after.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        // Hidden files and subfolders are included. QMap orders entries by path, so two snapshots
        // compare the same whatever order the iterator walks in.
        QDirIterator it(folder.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            QFile file(name);
            // Folders cannot be opened for reading, so they get the marker "<dir>". A regular file
            // that fails to open would get the same marker.
            files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>"));
        }
        return files;
    }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(FileTypeRegistrationTest, RegisterThenUnregisterLeavesTheUserFilesAsTheyWere)
{
    // mimeapps.list starts with earlier defaults for both types the registration binds, plus an
    // unrelated type. Unregistering must therefore put other programs' values back, not just
    // delete its own lines.
    ASSERT_TRUE(QDir().mkpath(config()));
    ASSERT_TRUE(QDir().mkpath(data()));
    {
        QFile mimeApps(config() + QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(mimeApps.open(QIODevice::WriteOnly));
        mimeApps.write("[Default Applications]\ntext/plain=editor.desktop\napplication/x-ostrel-sqlite=viewer.desktop\n"
                       "application/vnd.sqlite3=browser.desktop\n");
    }
    const auto before = snapshot();
    TFileTypeRegistration types = registration();
    EXPECT_FALSE(types.IsRegistered());

    // Extensions are given in mixed case, with and without a leading dot. A package for "db" but
    // none for "db3" shows that only the registered extensions get one, matched without regard to
    // case.
    ASSERT_TRUE(types.Register(QStringLiteral("DB")));
    ASSERT_TRUE(types.Register(QStringLiteral(".sqlite")));
    EXPECT_TRUE(types.IsRegistered());
    EXPECT_TRUE(QFile::exists(types.PackagePath(QStringLiteral("db"))));
    EXPECT_FALSE(QFile::exists(types.PackagePath(QStringLiteral("db3"))));
    QFile entry(types.DesktopFilePath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The Exec line quotes the program path because it contains a space; %f passes one file.
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + program().toUtf8() + "\" %f"));
    QFile mimeApps(types.MimeAppsPath());
    ASSERT_TRUE(mimeApps.open(QIODevice::ReadOnly));
    const QByteArray defaults = mimeApps.readAll();
    EXPECT_TRUE(defaults.contains("application/x-ostrel-sqlite=ostrel-dorvel.desktop"));
    // The shared type of SQLite databases, which the installed MIME definition and the system's
    // give the same files, opens in Dorvel too.
    EXPECT_TRUE(defaults.contains("application/vnd.sqlite3=ostrel-dorvel.desktop"));
    entry.seek(0);
    EXPECT_TRUE(entry.readAll().contains("MimeType=application/x-ostrel-sqlite;application/vnd.sqlite3;"));

    // Another program's registration does not count as this one's.
    EXPECT_FALSE(TFileTypeRegistration(folder.path() + QStringLiteral("/elsewhere/dorvel"), data(), config()).IsRegistered());

    // "DB3" was never registered, yet unregistering it removes the whole registration, the db and
    // .sqlite bindings included.
    ASSERT_TRUE(types.Unregister(QStringLiteral("DB3")));
    EXPECT_FALSE(types.IsRegistered()) << "one extension takes the shared binding with it";
    // Comparing the keys first makes a leftover or missing file show up as such, before any
    // difference in content.
    EXPECT_EQ(snapshot().keys(), before.keys());
    EXPECT_EQ(snapshot(), before) << "both defaults are back as they were";
}

// Unregistering where nothing was registered leaves the user's files alone, also an empty
// mimeapps.list; a default the user chose after registering stays.
TEST_F(FileTypeRegistrationTest, UnregisteringTakesBackOnlyItsOwnDefaults)
{
    ASSERT_TRUE(QDir().mkpath(config()));
    {
        QFile empty(config() + QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    const auto before = snapshot();
    TFileTypeRegistration types = registration();
    // Unregistering with nothing registered returns true and must not touch even an empty
    // mimeapps.list.
    EXPECT_TRUE(types.Unregister(QStringLiteral("db")));
    EXPECT_EQ(snapshot(), before);

    ASSERT_TRUE(types.Register(QStringLiteral("db")));
    // After registering, a different default is written for the shared SQLite type. Unregister
    // must keep that value because it no longer names this program's entry, while the program's
    // own type, which had no earlier default, is removed.
    TSettingsIni chosen(types.MimeAppsPath());
    chosen.WriteString(QStringLiteral("Default Applications"), QStringLiteral("application/vnd.sqlite3"),
                       QStringLiteral("browser.desktop"));
    ASSERT_TRUE(chosen.UpdateFile());
    ASSERT_TRUE(types.Unregister(QStringLiteral("db")));
    const TSettingsIni after(types.MimeAppsPath());
    EXPECT_EQ(after.ReadString(QStringLiteral("Default Applications"), QStringLiteral("application/vnd.sqlite3"), QString()),
              QStringLiteral("browser.desktop"));
    EXPECT_TRUE(after.ReadString(QStringLiteral("Default Applications"), QStringLiteral("application/x-ostrel-sqlite"), QString())
                    .isEmpty());
}

TEST_F(FileTypeRegistrationTest, UnregisteringWithoutAPriorDefaultRemovesWhatItMade)
{
    // No config folder exists beforehand here, so after the round trip no mimeapps file may
    // remain, and the desktop entry and package must be gone.
    const auto before = snapshot();
    TFileTypeRegistration types = registration();
    ASSERT_TRUE(types.Register(QStringLiteral("db3")));
    ASSERT_TRUE(types.Unregister(QStringLiteral("db3")));
    // filter matches any path containing "mimeapps", so a leftover backup or temporary file would
    // fail too.
    EXPECT_EQ(snapshot().keys().filter(QStringLiteral("mimeapps")).size(), 0);
    EXPECT_FALSE(QFile::exists(types.DesktopFilePath()));
    EXPECT_FALSE(QFile::exists(types.PackagePath(QStringLiteral("db3"))));
    (void)before;
}

} // namespace
} // namespace dorvel::workspace
