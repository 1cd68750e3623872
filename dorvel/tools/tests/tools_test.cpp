// The database properties read from the engine, and the about box's texts.
#include "database_property_rows.h"
#include "sample_database.h"
#include "version_info.h"

#include "dm_dorv_main.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace dorvel::tools {
namespace {

// Checks the property rows, database facts, collation names and about-box lines that the tools
// report for a private copy of the sample database. The fixture makes a fresh temporary folder and
// builds the engine rooted in it, then copies the sample file there and attaches it. Every
// property test therefore reads index 0 of a database no other test touches; the facts test shows
// that index 0 is named main. The about test needs no engine and fills the version fields by hand.
class PropertiesTest : public ::testing::Test {
protected:
    // Order matters: the folder must be valid before the engine is rooted in it, and the engine
    // must be ready before the copy can be attached. An attach result other than 0 stops the test
    // here, so a test body never runs against a missing database.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The engine is given the folder path with a trailing slash, not the bare folder path.
        dm = std::make_unique<db::Tdm_dorv_Main>(folder.path() + QLatin1Char('/'));
        ASSERT_TRUE(dm->EngineReady());
        const QString copy = dorvel::test::copySampleDatabase(folder.filePath(QStringLiteral("chinook.sqlite")));
        ASSERT_EQ(dm->AttachDatabase(copy), 0);
    }
    // Declared before dm, so it is destroyed after dm: members are destroyed in reverse order, so
    // the engine goes away before the temporary folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<db::Tdm_dorv_Main> dm;
};

TEST_F(PropertiesTest, SettingsRowsComeInOrderWithTheirValues)
{
    const QList<TPropertyRow> rows = DatabasePropertyRows(*dm, 0);
    // Each separator row becomes "-" and the captions are joined into one string, so a single
    // comparison checks both the order of the rows and where the separators fall.
    QStringList captions;
    for (const TPropertyRow &row : rows)
        captions << (row.Separator ? QStringLiteral("-") : row.Caption);
    EXPECT_EQ(captions.join(QLatin1Char('|')),
              QStringLiteral("SQLite version|Schema version|User version|-|Auto vacuum|Cache size|Count changes|"
                             "Default cache size|Empty result callbacks|Encoding|Foreign keys|Full column names|"
                             "Journal mode|Journal size limit|Legacy file format|Locking mode|Page size|"
                             "Max page count|Read uncommitted|Recursive triggers|Reverse unordered selects|"
                             "Secure delete|Short column names|Synchronous|Temp store|Temp store directory|-|"
                             "Unused pages|Page count|Total change count"));
    // Returns the value of the first row with that caption. An absent caption gives "<missing>"
    // rather than an empty string, so a failed check names the problem instead of passing on an
    // empty value.
    auto value = [&rows](const char *caption) {
        for (const TPropertyRow &row : rows)
            if (row.Caption == QLatin1String(caption))
                return row.Value;
        return QStringLiteral("<missing>");
    };
    EXPECT_TRUE(value("SQLite version").startsWith(QStringLiteral("3.")));
    EXPECT_EQ(value("Encoding"), QStringLiteral("UTF-8"));
    EXPECT_EQ(value("Synchronous"), QStringLiteral("1")) << "every prepared statement sets NORMAL first";
    EXPECT_TRUE(value("Page size").endsWith(QStringLiteral(" bytes")));
    EXPECT_TRUE(value("Page count").endsWith(QStringLiteral(" pages")));
    // The suffix alone would also pass for an empty number, so this check requires a count in
    // front of " pages".
    EXPECT_NE(value("Page count"), QStringLiteral(" pages"));
    EXPECT_EQ(rows.first().ImageIndex, 16);
    EXPECT_EQ(rows.last().ImageIndex, 18);
}

TEST_F(PropertiesTest, GeneralFactsAndCollations)
{
    const TDatabaseFacts facts = DatabaseFacts(*dm, 0);
    EXPECT_EQ(facts.Name, QStringLiteral("main"));
    EXPECT_EQ(facts.FileName, folder.filePath(QStringLiteral("chinook.sqlite")));
    // Every non-digit is stripped, so grouping marks and the " B" unit don't matter: "1,234 B"
    // becomes 1234, which must equal the size of the file on disk.
    QString digits = facts.SizeText;
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    EXPECT_EQ(digits.toLongLong(), QFileInfo(facts.FileName).size());
    EXPECT_TRUE(facts.SizeText.endsWith(QStringLiteral(" B")));
    EXPECT_TRUE(facts.DDL.contains(QStringLiteral("CREATE TABLE [Album]")));
    const QStringList collations = CollationNames(*dm);
    for (const char *name : {"BINARY", "NOCASE", "RTRIM"})
        EXPECT_TRUE(collations.contains(QLatin1String(name))) << name;
}

TEST(AboutTest, VersionAndDescriptionLines)
{
    TVersionInfo info;
    info.FileVersion = QStringLiteral("6.0.0");
    info.FileDescription = QStringLiteral("description");
    EXPECT_EQ(VersionLine(info), QStringLiteral("Version 6.0.0"));
    // With Debug set, the version line gains " DEBUG" after the version number.
    info.Debug = true;
    EXPECT_EQ(VersionLine(info), QStringLiteral("Version 6.0.0 DEBUG"));
    EXPECT_EQ(DescriptionLine(info), QStringLiteral("description")) << "no comments: the file description";
    // When Comments is empty the description line falls back to FileDescription; once Comments is
    // set, it wins.
    info.Comments = QStringLiteral("comments");
    EXPECT_EQ(DescriptionLine(info), QStringLiteral("comments"));
    EXPECT_EQ(ProgramVersion().ProductName, QStringLiteral("Ostrel Dorvel"));
}

} // namespace
} // namespace dorvel::tools
