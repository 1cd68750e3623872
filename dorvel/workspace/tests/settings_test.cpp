// The settings file: defaults, stored values, a round trip that keeps the other sections.
#include "settings_ini.h"
#include "sql_settings.h"
#include "workspace_test_support.h"

#include "atomic_file.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace dorvel::workspace::test {
namespace {

// The ini file lives in the test's own folder, given by path().
class SettingsTest : public WorkspaceTest {
protected:
    QString iniPath() const { return path(QStringLiteral("Dorvel.ini")); }
    void writeIni(const QByteArray &content) const
    {
        QFile file(iniPath());
        // An ASSERT in this void helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readIni() const
    {
        QFile file(iniPath());
        // A missing file reads as "<missing>", so a comparison with any expected content fails
        // visibly instead of matching an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(SettingsTest, MissingFileOrSectionGivesTheDefaults)
{
    const TSQLSettings defaults;
    EXPECT_EQ(defaults.FormatType, 0);
    EXPECT_TRUE(defaults.ClearBuffer);
    EXPECT_FALSE(defaults.StopOnError);
    EXPECT_TRUE(defaults.OpenSQLE);
    EXPECT_FALSE(defaults.CollapseResults);
    EXPECT_TRUE(defaults.AutoCloseFRD);

    // Neither an empty file nor one without a Settings section changes anything. ClearBuffer is
    // set to false beforehand, so the check proves Restore sets the default rather than leaving
    // the field as it was.
    for (const QByteArray &content : {QByteArray(), QByteArray("[MRU]\nCount=0\n")}) {
        writeIni(content);
        TSQLSettings settings;
        settings.ClearBuffer = false;
        RestoreSQLSettings(TSettingsIni(iniPath()), settings);
        EXPECT_EQ(settings, defaults) << content.constData();
    }
    TSQLSettings settings;
    // The folder does not exist either, so the file cannot be read at all.
    RestoreSQLSettings(TSettingsIni(path(QStringLiteral("absent/Dorvel.ini"))), settings);
    EXPECT_EQ(settings, defaults);
}

TEST_F(SettingsTest, StoredValuesAreReadIgnoringCase)
{
    // Lower-case keys, spaces around '=' and CR LF line ends are all accepted. OpenSQLE=7 reads as
    // true, since any nonzero number counts.
    writeIni("[settings]\r\nstoponerror=1\r\nFormatType = 1\r\nClearBuffer=0\r\nCollapseResults=yes\r\n"
             "AutoCloseFRD=0\r\nOpenSQLE=7\r\n");
    TSQLSettings settings;
    RestoreSQLSettings(TSettingsIni(iniPath()), settings);
    EXPECT_TRUE(settings.StopOnError);
    EXPECT_EQ(settings.FormatType, 1);
    EXPECT_FALSE(settings.ClearBuffer);
    EXPECT_FALSE(settings.CollapseResults); // not a number: the default
    EXPECT_FALSE(settings.AutoCloseFRD);
    EXPECT_TRUE(settings.OpenSQLE);
}

TEST_F(SettingsTest, SavingKeepsEverythingElseOfTheFile)
{
    // The file has a comment line, a non-ASCII value, an extra key in Settings and sections on
    // both sides of it, all of which must survive.
    const QByteArray before = "; layouts and recently used files\r\n"
                              "[wnd_dorv_Main]\r\nLeft=10\r\nState=Maximized \u00e9\r\n\r\n"
                              "[Settings]\r\nStopOnError=0\r\nTheme=dark\r\n\r\n"
                              "[MRU]\r\nCount=1\r\n000=/data/a.db\r\n";
    writeIni(before);
    TSQLSettings settings;
    settings.FormatType = 1;
    settings.StopOnError = true;
    settings.ClearBuffer = false;
    TSettingsIni ini(iniPath());
    // Saving changes only the content in memory; UpdateFile writes the file.
    SaveSQLSettings(ini, settings);
    ASSERT_TRUE(ini.UpdateFile());

    // StopOnError keeps its place with its new value and Theme stays. The missing keys are added
    // at the end of the section, before its blank line. Everything else stays byte for byte, CR LF
    // included.
    EXPECT_EQ(readIni(), QByteArray("; layouts and recently used files\r\n"
                                    "[wnd_dorv_Main]\r\nLeft=10\r\nState=Maximized \u00e9\r\n\r\n"
                                    "[Settings]\r\nStopOnError=1\r\nTheme=dark\r\nClearBuffer=0\r\nFormatType=1\r\n"
                                    "OpenSQLE=1\r\nCollapseResults=0\r\nAutoCloseFRD=1\r\n\r\n"
                                    "[MRU]\r\nCount=1\r\n000=/data/a.db\r\n"));
    TSQLSettings reread;
    RestoreSQLSettings(TSettingsIni(iniPath()), reread);
    // Reading the saved file back gives the same settings.
    EXPECT_EQ(reread, settings);
}

TEST_F(SettingsTest, ANewFileGetsTheSectionAndItsFolder)
{
    // Neither folder exists yet; UpdateFile must create them.
    const QString nested = path(QStringLiteral("new/folder/Dorvel.ini"));
    TSettingsIni ini(nested);
    SaveSQLSettings(ini, TSQLSettings());
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TSettingsIni(nested).Keys(QStringLiteral("Settings")),
              QStringList({"StopOnError", "ClearBuffer", "FormatType", "OpenSQLE", "CollapseResults", "AutoCloseFRD"}));
    // A successful UpdateFile leaves nothing pending.
    EXPECT_FALSE(ini.Modified());
}

TEST_F(SettingsTest, WritesThatWouldBreakTheLinesAreRefused)
{
    TSettingsIni ini(iniPath());
    // Spaces and '=' inside a value are allowed, and reading gives the value back whole.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("MRU"), QStringLiteral("000"), QStringLiteral("/a b/c=d.db")));
    // A line break in a value, '=' in a key or ']' in a section name would corrupt the file, so
    // each write is refused.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("MRU"), QStringLiteral("001"), QStringLiteral("x\n[Settings]")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("MRU"), QStringLiteral("a=b"), QStringLiteral("x")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("M]RU"), QStringLiteral("k"), QStringLiteral("x")));
    // Refused writes add no section.
    EXPECT_EQ(ini.Sections(), QStringList({QStringLiteral("MRU")}));
    // Section names are found ignoring case.
    EXPECT_EQ(ini.ReadString(QStringLiteral("mru"), QStringLiteral("000"), QString()), QStringLiteral("/a b/c=d.db"));
    ini.EraseSection(QStringLiteral("mru"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("MRU")));
}

TEST_F(SettingsTest, TheFileIsReplacedNotWrittenThroughALinkAndKeepsItsMode)
{
    const QString elsewhere = path(QStringLiteral("elsewhere.ini"));
    ASSERT_TRUE(WriteFileAtomically(elsewhere, "[Other]\n"));
    // The ini path becomes a link to another file.
    ASSERT_TRUE(QFile::link(elsewhere, iniPath()));
    TSettingsIni ini(iniPath());
    SaveSQLSettings(ini, TSQLSettings());
    ASSERT_TRUE(ini.UpdateFile());
    // After the update the ini path is a plain file of its own, no longer the link.
    EXPECT_FALSE(QFileInfo(iniPath()).isSymLink());
    // The old content was read through the link, so the new file still starts with the target's
    // section.
    EXPECT_TRUE(ini.Content().startsWith("[Other]\n")); // read through the link, written beside it
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // The link's target keeps its content untouched.
    EXPECT_EQ(other.readAll(), QByteArray("[Other]\n"));

    // Owner read and write plus group read: the replacing write must keep the group bit and must
    // not add read access for others.
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(WriteFileAtomically(iniPath(), "[Settings]\n"));
    EXPECT_EQ(QFile::permissions(iniPath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup);
    // No file with ".Dorvel" in its name, hidden or not, is left behind in the folder after the
    // writes.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".Dorvel")).size(), 0);
}

} // namespace
} // namespace dorvel::workspace::test
