// Binding the engine at run time: lookup order, readiness, and substitute engines.
#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

namespace dorvel::db::test {
namespace {

// Index 81 is one past the last entry, so the range check in SQLiteEntryPointName returns null.
TEST(EntryPointTable, NamesInBindingOrder)
{
    // The 79 classic entry points, then the transaction state and the deferred close.
    ASSERT_EQ(SQLiteEntryPointCount(), 81);
    EXPECT_STREQ(SQLiteEntryPointName(0), "sqlite3_libversion");
    EXPECT_STREQ(SQLiteEntryPointName(15), "sqlite3_prepare_v2");
    EXPECT_STREQ(SQLiteEntryPointName(61), "sqlite3_bind_parameter_index");
    EXPECT_STREQ(SQLiteEntryPointName(78), "sqlite3_extended_errcode");
    EXPECT_STREQ(SQLiteEntryPointName(79), "sqlite3_get_autocommit");
    EXPECT_STREQ(SQLiteEntryPointName(80), "sqlite3_close_v2");
    EXPECT_EQ(SQLiteEntryPointName(81), nullptr);
}

// The bare file name is looked up beside the program first, then by the system loader; a real
// engine lacks none of the 81 entry points.
TEST(Binding, SystemEngineBindsEveryEntryPoint)
{
    SQLiteLibrary library;
    ASSERT_TRUE(library.load(QLatin1String(SQLiteLibraryFileName)));
    const auto &api = library.entryPoints();
    EXPECT_TRUE(library.missingEntryPoints().isEmpty()) << library.missingEntryPoints().join(' ').toStdString();
    EXPECT_TRUE(QString::fromLatin1(api.sqlite3_libversion()).startsWith(QLatin1String("3.")));
}

// The fake library has sqlite3_libversion but no sqlite3_bind_parameter_index, so load binds what
// it finds yet reports not ready. With 81 entry points and 3 present, 78 are missing.
TEST(Binding, LibraryWithoutReadinessEntryPointIsRefused)
{
    SQLiteLibrary library;
    EXPECT_FALSE(library.load(QStringLiteral(DORVEL_FAKE_WITHOUT_READINESS)));
    EXPECT_FALSE(library.isLoaded());
    // The other entry points of the library were looked up all the same.
    ASSERT_NE(library.entryPoints().sqlite3_libversion, nullptr);
    EXPECT_STREQ(library.entryPoints().sqlite3_libversion(), "0.0.0-fake");
    EXPECT_EQ(library.missingEntryPoints().size(), SQLiteEntryPointCount() - 3); // it has three
}

// Three failures: a path to no file falls through to dlopen with that path and fails, an unknown
// bare name fails in the system loader, and an empty name returns false at once.
TEST(Binding, MissingLibraryIsRefused)
{
    SQLiteLibrary library;
    EXPECT_FALSE(library.load(QStringLiteral("/nonexistent/folder/libsqlite3.so.0")));
    EXPECT_FALSE(library.load(QStringLiteral("libdorvel_no_such_engine.so")));
    EXPECT_FALSE(library.load(QString()));
    EXPECT_FALSE(library.isLoaded());
}

// The connection is closed while the substitute is still active, then the program's own binding is
// restored before the base teardown.
class SubstituteEngineTest : public EngineTest {
protected:
    void TearDown() override
    {
        CloseDatabase(db); // with the engine that opened it
        SetActiveSQLiteLibrary(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(SubstituteEngineTest, EngineWithoutColumnMetadataGivesEmptyReaders)
{
    // A bare name that is no path is found beside the program.
    SQLiteLibrary substitute;
    const QString name = QStringLiteral(DORVEL_FAKE_WITHOUT_METADATA_NAME);
    // The name holds no "/", so resolveLibraryPath takes the file beside the program, and
    // loadedFrom is that full path.
    ASSERT_TRUE(substitute.load(name));
    EXPECT_EQ(substitute.loadedFrom(), ProgramFolder() + QLatin1Char('/') + name);
    EXPECT_TRUE(substitute.missingEntryPoints().contains(QStringLiteral("sqlite3_table_column_metadata")));
    SetActiveSQLiteLibrary(&substitute);

    // While the substitute is active, every data-layer call goes through its table.
    Tdm_dorv_Main dm(folder.path() + QLatin1Char('/'));
    ASSERT_EQ(dm.AttachDatabase(copyChinook()), 0);
    NameValueList tables;
    dm.GetTableNamesEx(0, tables);
    EXPECT_EQ(tables.size(), 11); // the substitute runs queries

    // Each list starts with one item, so the empty results show that the readers clear their
    // output when the substitute lacks table metadata.
    TSQLiteFieldInfo fields{TSQLiteField{}};
    GetTableFields(dm.Connection(), QStringLiteral("main"), QStringLiteral("Track"), fields);
    EXPECT_TRUE(fields.isEmpty());
    TSQLiteIndexInfo indexes{TSQLiteIndex{}};
    GetTableIndexes(dm.Connection(), QStringLiteral("Track"), indexes);
    EXPECT_TRUE(indexes.isEmpty());
    TSQLiteFKInfo keys{TSQLiteForeignKey{}};
    GetTableForeignKeys(dm.Connection(), QStringLiteral("Track"), keys);
    EXPECT_TRUE(keys.isEmpty());
    QString sql;
    BuildInsertSQL(dm.Connection(), QString(), QStringLiteral("Track"), sql, true, fields);
    // An empty schema becomes "main", and with reread the emptied field list leaves the column
    // list as "()".
    EXPECT_EQ(sql, QStringLiteral("insert into \"main\".\"Track\" () values (%s);"));
    dm.DetachAll();
}

// The planted copy is not beside the program, so the bare name goes to the system loader, which
// does not search the current folder; the "./" form holds a "/" and is loaded as a file.
TEST_F(SubstituteEngineTest, BareNameIsNotTakenFromTheCurrentFolder)
{
    const QString planted = QStringLiteral("libdorvel_planted_engine.so");
    ASSERT_TRUE(QFile::copy(ProgramFolder() + QLatin1Char('/') + QStringLiteral(DORVEL_FAKE_WITHOUT_METADATA_NAME),
                            path(planted)));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    SQLiteLibrary bare;
    const bool bareLoaded = bare.load(planted);
    SQLiteLibrary explicitPath;
    const bool pathLoaded = explicitPath.load(QStringLiteral("./") + planted);
    // The current folder is restored before the checks, so it is reset whatever they report.
    QDir::setCurrent(previous);
    EXPECT_FALSE(bareLoaded);
    EXPECT_TRUE(pathLoaded);
    EXPECT_EQ(explicitPath.loadedFrom(), path(planted));
}

} // namespace
} // namespace dorvel::db::test
