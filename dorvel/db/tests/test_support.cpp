// Shared helpers of the data layer tests.
#include "test_support.h"
#include "sample_database.h"

#include "sqlite_api.h"

#include <QDir>
#include <QFile>

namespace dorvel::db::test {

void EngineTest::SetUp()
{
    ASSERT_TRUE(LoadSQLiteLibrary(QLatin1String(SQLiteLibraryFileName)));
    ASSERT_TRUE(folder.isValid());
    // The folder must lie below the test's TMPDIR, never in the real home.
    ASSERT_TRUE(folder.path().startsWith(QDir::tempPath()));
}

void EngineTest::TearDown()
{
    CloseDatabase(db);
}

QString EngineTest::copyChinook(const QString &name) const
{
    return dorvel::test::copySampleDatabase(path(name));
}

void EngineTest::makeDatabase(const QString &fileName, const QString &sql) const
{
    sqlite3 *connection = nullptr;
    ASSERT_EQ(OpenDatabase(fileName, connection), SQLITE_OK);
    const int result = ExecSQL(connection, sql);
    EXPECT_GE(result, 0) << LastErrorText().toStdString();
    CloseDatabase(connection);
}

sqlite3 *EngineTest::open(const QString &fileName)
{
    EXPECT_EQ(OpenDatabase(fileName, db), SQLITE_OK);
    return db;
}

} // namespace dorvel::db::test
