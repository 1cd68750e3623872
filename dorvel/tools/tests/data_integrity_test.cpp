// Data integrity over generated hostile tables: every tool that moves or changes user data is
// run on tables made from a seed, and every value (storage class and bytes, and the row ids)
// is compared with what the engine reads afterwards. A value may only differ where the user
// asked for a change; a tool that cannot carry a value must say so.
//
// The seeds are fixed; DORVEL_INTEGRITY_SEEDS (comma-separated numbers) runs others, as
// scripts/integrity does with fresh ones.
#include "hostile_tables.h"

#include "blob_store.h"
#include "data_exporter.h"
#include "data_importer.h"
#include "database_repair.h"
#include "import_sources.h"
#include "row_identity.h"
#include "table_data_page.h"

#include "workspace_test_support.h"

#include "dm_dorv_main.h"
#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QFile>
#include <QUtf8StringView>

namespace dorvel::tools::test {

using namespace dorvel::workspace::test;
namespace {

std::vector<std::uint64_t> seeds()
{
    const QByteArray fromEnvironment = qgetenv("DORVEL_INTEGRITY_SEEDS");
    std::vector<std::uint64_t> list;
    for (const QByteArray &seed : fromEnvironment.split(','))
        if (!seed.trimmed().isEmpty())
            list.push_back(seed.trimmed().toULongLong());
    if (list.empty())
        list = {1, 2, 3, 20261217};
    return list;
}

constexpr int TablesPerSeed = 8;

class DataIntegrityTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("source.db"))), 0);
    }
    sqlite3 *db() const { return dm->Connection(); }
    // A database of its own holding an empty table of the same definition.
    sqlite3 *emptyCopy(const THostileTable &table)
    {
        if (target)
            db::CloseDatabase(target);
        const QString file = path(QStringLiteral("target.db"));
        QFile::remove(file);
        EXPECT_EQ(db::OpenDatabase(file, target), SQLITE_OK);
        EXPECT_EQ(Exec(target, table.create), QString());
        return target;
    }
    void TearDown() override
    {
        if (target)
            db::CloseDatabase(target);
        WorkspaceTest::TearDown();
    }
    sqlite3 *target = nullptr;
    // Every object of the main database with its definition, as stored (root pages aside).
    QStringList schema() const
    {
        db::QueryList rows;
        db::QueryNameList(db(),
                          QStringLiteral("select type || ' ' || name || ' ' || tbl_name || ' ' || hex(sql) from main.sqlite_master"
                                         " order by type, name"),
                          rows, QString());
        return db::Texts(rows);
    }
    // Fresh tables for a seed in a database of their own.
    QList<THostileTable> make(THostileTables &generator)
    {
        dm->DetachAll();
        QFile::remove(path(QStringLiteral("source.db")));
        EXPECT_EQ(dm->AttachDatabase(path(QStringLiteral("source.db"))), 0);
        return generator.Make(db(), TablesPerSeed);
    }
};

// Where the snapshot holds the row that a page shows at a position: the same row id, or the
// same primary key values.
int snapshotRow(const TTableSnapshot &snapshot, const TTableDataPage &page, int position)
{
    const TRowRef row = page.RowRef(position);
    const TRowIdentity &identity = page.Identity();
    for (std::size_t r = 0; r < snapshot.rows.size(); ++r) {
        if (identity.Kind() == TRowIdentity::TKind::RowId) {
            if (r < snapshot.rowIds.size() && snapshot.rowIds[r] == row.key.at(0))
                return int(r);
            continue;
        }
        bool same = true;
        for (int k = 0; k < identity.KeyCount() && same; ++k)
            same = snapshot.rows[r][std::size_t(snapshot.columns.indexOf(identity.KeyColumns()[k]))] == row.key[std::size_t(k)];
        if (same)
            return int(r);
    }
    return -1;
}

// The values a generated column computes follow the others: they are left out of a comparison
// after a change.
TTableSnapshot withoutGenerated(TTableSnapshot snapshot, const THostileTable &table)
{
    for (const THostileColumn &column : table.columns) {
        if (!column.generated)
            continue;
        const int index = int(snapshot.columns.indexOf(column.name));
        if (index < 0)
            continue;
        snapshot.columns.removeAt(index);
        for (db::TExactValues &row : snapshot.rows)
            row.erase(row.begin() + index);
    }
    return snapshot;
}

// The table window's data core on every table: Set to NULL, a BLOB written and a row deleted,
// each on a row chosen at random, change that one cell or row and nothing else.
TEST_F(DataIntegrityTest, TheTableWindowChangesOnlyTheChosenCellOrRow)
{
    for (const std::uint64_t seed : seeds()) {
        THostileTables generator(seed);
        const QList<THostileTable> tables = make(generator);
        ASSERT_FALSE(tables.isEmpty()) << "seed " << seed;
        for (const THostileTable &table : tables) {
            const std::string where = "seed " + std::to_string(seed) + ", table " + table.create.toStdString();
            db::TSQLiteFieldInfo fields;
            db::GetTableFields(db(), QStringLiteral("main"), table.name, fields);
            TTableDataPage page(*dm);
            page.SetObject(0, table.name, db::otTable);
            page.SetFields(fields);
            page.RefreshSet(-1);
            ASSERT_EQ(page.ReadError(), QString()) << where;
            ASSERT_EQ(page.RowCount(), table.rows) << where;
            ASSERT_TRUE(page.Identity().CanChange()) << where << ": " << page.Identity().ReadOnlyReason().toStdString();

            for (int operation = 0; operation < 3; ++operation) {
                if (page.RowCount() == 0)
                    break;
                const int position = generator.Below(page.RowCount());
                const int column = generator.Below(page.GridColumnCount());
                const QString field = page.GridColumn(column).fieldName;
                const TTableSnapshot before = withoutGenerated(Snapshot(db(), QStringLiteral("main"), table.name), table);
                TTableSnapshot expected = before;
                const int row = snapshotRow(expected, page, position);
                ASSERT_GE(row, 0) << where;
                const qsizetype cell = expected.columns.indexOf(field);
                ASSERT_GE(cell, 0) << where;

                TRowChangeResult result;
                QString what;
                if (operation == 0) {
                    what = QStringLiteral("Set to NULL of \"%1\"").arg(field);
                    page.Focus(position);
                    result = page.SetToNull(column);
                    expected.rows[std::size_t(row)][std::size_t(cell)] = db::TExactValue();
                } else if (operation == 1) {
                    what = QStringLiteral("a BLOB written to \"%1\"").arg(field);
                    TBlobAddress address{QStringLiteral("main"), table.name, field, page.Identity(), page.RowRef(position)};
                    const QByteArray bytes = generator.Bytes(300);
                    QString error;
                    result.status = WriteBlob(db(), address, bytes, error) ? TRowChangeResult::Changed
                                                                           : TRowChangeResult::Failed;
                    result.message = error;
                    // A text stays a text when the new bytes are one.
                    const bool text = expected.rows[std::size_t(row)][std::size_t(cell)].type == SQLITE_TEXT
                        && QUtf8StringView(bytes).isValidUtf8();
                    expected.rows[std::size_t(row)][std::size_t(cell)] =
                        db::TExactValue{text ? SQLITE_TEXT : SQLITE_BLOB, 0, 0, bytes};
                    page.RefreshSet(-1);
                } else {
                    what = QStringLiteral("Delete");
                    page.Focus(position);
                    result = page.DeleteFocused();
                    expected.rows.erase(expected.rows.begin() + row);
                    if (!expected.rowIds.empty())
                        expected.rowIds.erase(expected.rowIds.begin() + row);
                }
                const TTableSnapshot actual = withoutGenerated(Snapshot(db(), QStringLiteral("main"), table.name), table);
                if (result.ok()) {
                    // Without row ids the rows follow their key, which the change may have moved.
                    EXPECT_EQ(table.withoutRowid ? Difference(Sorted(expected), Sorted(actual))
                                                 : Difference(expected, actual),
                              QString())
                        << where << ": " << what.toStdString() << " on row " << row + 1;
                } else {
                    // A change the engine refuses (a NULL key, an indexed BLOB) changes nothing
                    // and says why.
                    EXPECT_NE(result.status, TRowChangeResult::RowChanged) << where << ": " << what.toStdString();
                    EXPECT_FALSE(result.message.isEmpty()) << where << ": " << what.toStdString();
                    EXPECT_EQ(Difference(before, actual), QString()) << where << ": refused " << what.toStdString();
                    page.RefreshSet(-1);
                }
            }
        }
    }
}

// Every format and option of the export, and the import of its file into an empty table of
// the same definition (an SQL script: run there), bring every value back: same storage class,
// same bytes, same row ids. Nothing the generator makes is beyond what the formats carry.
TEST_F(DataIntegrityTest, ExportAndImportBringEveryValueBack)
{
    struct Variant {
        TExportType type;
        char separator;
        bool quote;
        const char *name;
    };
    const Variant variants[] = {
        {etCSV, ';', false, "CSV ;"}, {etCSV, ',', true, "CSV , quoted"}, {etCSV, '\t', false, "CSV tab"},
        {etCSV, ',', false, "CSV ,"}, {etXML, ';', false, "XML"}, {etSQL, ';', true, "SQL"},
    };
    for (const std::uint64_t seed : seeds()) {
        THostileTables generator(seed);
        const QList<THostileTable> tables = make(generator);
        for (const THostileTable &table : tables) {
            const QString select = QStringLiteral("select * from main.%1").arg(db::QuoteIdentifier(table.name));
            TExportColumns columns;
            if (!TDataExporter::ReadColumns(db(), select, columns))
                continue; // an empty table has nothing to export
            const TTableSnapshot original = Snapshot(db(), QStringLiteral("main"), table.name);
            for (const Variant &variant : variants) {
                const std::string where = "seed " + std::to_string(seed) + ", " + variant.name + ", table "
                                          + table.create.toStdString();
                const QString file = path(QStringLiteral("export") + TDataExporter::Extension(variant.type));
                TExportSettings settings;
                settings.type = variant.type;
                settings.separator = variant.separator;
                settings.quoteStrings = variant.quote;
                settings.table = table.name;
                const TExportResult exported = TDataExporter::Run(db(), select, columns, settings, file);
                ASSERT_TRUE(exported.written) << where << ": " << exported.error.toStdString();

                sqlite3 *copy = emptyCopy(table);
                if (variant.type == etSQL) {
                    QFile script(file);
                    ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << where;
                    ASSERT_EQ(Exec(copy, QString::fromUtf8(script.readAll())), QString()) << where;
                } else {
                    QString error;
                    const std::unique_ptr<TImportSource> source =
                        OpenImportSource(file, variant.type == etCSV ? QString(QLatin1Char(variant.separator)) : QString(),
                                         true, error);
                    ASSERT_NE(source, nullptr) << where << ": " << error.toStdString();
                    db::TSQLiteFieldInfo fields;
                    db::GetTableFields(copy, QStringLiteral("main"), table.name, fields);
                    TImportJob job{QStringLiteral("main"), table.name, fields,
                                   TDataImporter::DefaultMappings(fields, source->Names()), false};
                    QStringList messages;
                    const TImportResult imported =
                        TDataImporter::Run(copy, job, *source, [&](const QString &line) { messages << line; });
                    ASSERT_TRUE(imported.error.isEmpty() && imported.failed == 0)
                        << where << ": " << messages.join(QLatin1Char('\n')).toStdString();
                }
                EXPECT_EQ(Difference(original, Snapshot(copy, QStringLiteral("main"), table.name)), QString()) << where;
            }
        }
    }
}

// The repair of a sound copy (made to rebuild it) keeps every object with its definition, and
// every row with its row id and every value.
TEST_F(DataIntegrityTest, TheRepairOfASoundFileKeepsEveryObjectRowAndValue)
{
    const QString shell = TDatabaseRepair::FindShell();
    for (const std::uint64_t seed : seeds()) {
        THostileTables generator(seed);
        const QList<THostileTable> tables = make(generator);
        // Indexes, a view and a trigger over the tables, with hostile names of their own.
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const QString table = db::QuoteIdentifier(tables[i].name);
            const QString column = db::QuoteIdentifier(tables[i].storedColumns().first().name);
            Exec(db(), QStringLiteral("create index %1 on %2(%3)").arg(db::QuoteIdentifier(QStringLiteral("ix \"%1\" ").arg(i)), table, column));
            Exec(db(), QStringLiteral("create view %1 as select * from %2").arg(db::QuoteIdentifier(QStringLiteral("view %1;--").arg(i)), table));
            Exec(db(), QStringLiteral("create trigger %1 after delete on %2 begin select 1; end")
                           .arg(db::QuoteIdentifier(QStringLiteral("trg %1%%").arg(i)), table));
        }
        QList<TTableSnapshot> before;
        for (const THostileTable &table : tables)
            before << Snapshot(db(), QStringLiteral("main"), table.name);
        const QStringList schemaBefore = schema();
        dm->DetachAll();

        TDatabaseRepair repair(path(QStringLiteral("source.db")), shell);
        repair.SetRebuildIntact(true);
        const TRepairReport report = repair.Run();
        const std::string where = "seed " + std::to_string(seed);
        ASSERT_TRUE(report.Repaired) << where << ": " << report.Message().toStdString();
        EXPECT_TRUE(report.LostObjects.isEmpty()) << where;

        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("source.db"))), 0);
        EXPECT_EQ(schema(), schemaBefore) << where << ": the schema";
        for (qsizetype i = 0; i < tables.size(); ++i)
            EXPECT_EQ(Difference(before[i], Snapshot(db(), QStringLiteral("main"), tables[i].name)), QString())
                << where << ", table " << tables[i].create.toStdString();
    }
}

} // namespace
} // namespace dorvel::tools::test
