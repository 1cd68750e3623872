// A table of hostile names and values exported in every format and option and brought back into
// a table of the same definition in another database: every value must come back with the same
// storage class and the same bytes, row by row.
#include "data_exporter.h"
#include "data_importer.h"
#include "import_sources.h"

#include "workspace_test_support.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

namespace dorvel::tools {
namespace {

using workspace::test::WorkspaceTest;

// One value to store: NULL, an integer, a real, a text (UTF-8 bytes, anything) or a BLOB.
struct TText {
    // Sends one table through TDataExporter and back, for every combination of format, quoting,
    // CSV separator and table layout that roundTrips() lists. SetUp creates the same table in
    // source.db, attached to dm, and in target.db, opened directly. It fills the source with one
    // row per hostile value, that value in every column, and then a row holding a large BLOB. The
    // test exports the table, then either runs the SQL script on the target or imports the CSV or
    // XML file through TDataImporter with default mappings. Last it compares contents() of both
    // databases row by row, storage class and bytes.
    QByteArray bytes;
};
// TBlob is a separate type from TText although both hold a QByteArray, so the variant can carry
// the same bytes either as text or as a BLOB, and insertValues tells them apart with get_if.
struct TBlob {
    QByteArray bytes;
};
using TValue = std::variant<std::monostate, std::int64_t, double, TText, TBlob>;

QList<TValue> hostileValues()
{
    // A negative size builds the array from a NUL-terminated string. Values with embedded NULs
    // pass their size: text("A\0B", 3) keeps 3 bytes, where the default would stop after "A".
    const auto text = [](const char *bytes, qsizetype size = -1) {
        return TValue(TText{size < 0 ? QByteArray(bytes) : QByteArray(bytes, size)});
    };
    const auto blob = [](const char *bytes, qsizetype size) { return TValue(TBlob{QByteArray(bytes, size)}); };
    // small holds each byte value from 0 to 255 exactly once, in order: 256 bytes.
    QByteArray small;
    for (int i = 0; i < 256; ++i)
        small.append(char(i));
    return {
        TValue(),
        TValue(std::int64_t(0)), TValue(std::int64_t(1)), TValue(std::int64_t(-1)),
        TValue(std::numeric_limits<std::int64_t>::max()), TValue(std::numeric_limits<std::int64_t>::min()),
        TValue(0.1 + 0.2), TValue(1.0 / 3), TValue(1e308), TValue(5e-324), TValue(-0.0), TValue(1.0),
        TValue(100000.0), TValue(1e20), TValue(-2.5), TValue(std::numeric_limits<double>::infinity()),
        TValue(-std::numeric_limits<double>::infinity()),
        text(""), text(" "), text("A\0B", 3), text("\0", 1), text("\xff\xfe invalid"), text("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xe4\xb8\xad"),
        text("  lead"), text("trail  "), text("CR\rX"), text("LF\nX"), text("CRLF\r\nX"), text("ends in CR\r"),
        text("\r\n"), text(";"), text(","), text("\t"), text("a;b,c\td"), text("\""), text("\"open"),
        text("say \"hi\""), text("it's"), text("--"), text("-- comment;\ndrop table x;"), text("007"), text("1e5"),
        text(" 12"), text("1"), text("-0"), text("1.0"), text("X'0A'"), text("x''"), text("Inf"), text("null"),
        text("NULL"), text("&<>&amp;"), text("\x01\x02 control\x1f"), text("\xef\xbf\xbe"), text("\xc2\xa9\xc2\xae\xe2\x84\xa2"),
        text("%1 %s %%"), text("<ROW a=\"1\" />"),
        blob("", 0), blob("\0", 1), TValue(TBlob{small}), blob("abc", 3), blob("1", 1), blob("X'0A'", 5),
    };
}

// The columns: hostile names over every affinity and none, and BLOB-like declared types.
struct TColumnDef {
    const char *name;
    const char *type;
};
// A column named rowid on a rowid table takes the name rowid for itself, so orderBy() uses _rowid_
// to reach the real row id.
const TColumnDef Columns[] = {
    {"rowid", ""},              // no type: any storage class per row
    {"select", "INTEGER"},
    {"unit price", "REAL"},
    {"2nd", "TEXT"},
    {"profit%share", "NUMERIC"},
    {"name ", "BLOB"},
    {" %1 \"q\" ;,\t", "longblob"},
    {"Gr\xc3\xbc\xc3\x9f" "e", "varchar(10)"},
    {"group", "date"},
    {"values", "any"},
    {"a.b", ""},
    {"xml", "text"},
};

// Every name goes through QuoteIdentifier. With withTypes set, each name is followed by a blank
// and its declared type, which is an empty string for the untyped columns.
QString columnList(bool withTypes)
{
    QStringList parts;
    for (const TColumnDef &column : Columns)
        parts << db::QuoteIdentifier(QString::fromUtf8(column.name))
                     + (withTypes ? QLatin1Char(' ') + QString::fromUtf8(column.type) : QString());
    return parts.join(QStringLiteral(", "));
}

struct TRoundTrip {
    TExportType type;
    bool quote;
    char separator;
    bool withoutRowid;
};

// For example, {etCSV, true, '\t', false} becomes "CsvTabQuoted". The separator is named only for
// CSV, because the XML and SQL cases don't vary it.
std::string caseName(const TRoundTrip &c)
{
    std::string name = c.type == etCSV ? "Csv" : c.type == etSQL ? "Sql" : "Xml";
    if (c.type == etCSV)
        name += c.separator == ',' ? "Comma" : c.separator == ';' ? "Semicolon" : "Tab";
    name += c.quote ? "Quoted" : "Plain";
    return name + (c.withoutRowid ? "WithoutRowid" : "");
}

// googletest calls this to print the parameter, so a failure message names the case instead of
// showing raw bytes.
void PrintTo(const TRoundTrip &c, std::ostream *out)
{
    *out << caseName(c);
}

class TransferRoundTripTest : public WorkspaceTest, public ::testing::WithParamInterface<TRoundTrip> {
protected:
    // The table name holds quotes and the arg()-like markers %1 and %s, so every piece of SQL
    // built from it has to quote it.
    static const QString Table;

    void SetUp() override
    {
        WorkspaceTest::SetUp();
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("source.db"))), 0);
        exec(definition());
        insertValues(dm->Connection());
        // The target is opened directly rather than through dm, so the exporter reads from one
        // connection and the importer writes through the other.
        ASSERT_EQ(db::OpenDatabase(path(QStringLiteral("target.db")), target), SQLITE_OK);
        ASSERT_GE(db::ExecSQL(target, definition()), 0) << db::LastErrorText().toStdString();
    }
    void TearDown() override
    {
        db::CloseDatabase(target);
        WorkspaceTest::TearDown();
    }

    // A WITHOUT ROWID table needs a primary key, so the integer column k is put in front of the
    // hostile columns.
    QString definition() const
    {
        if (GetParam().withoutRowid)
            return QStringLiteral("create table %1 (k integer primary key, %2) without rowid")
                .arg(db::QuoteIdentifier(Table), columnList(true));
        return QStringLiteral("create table %1 (%2)").arg(db::QuoteIdentifier(Table), columnList(true));
    }
    // The rows are compared in insertion order: by k, which holds the row index, or by the real
    // rowid.
    QString orderBy() const { return GetParam().withoutRowid ? QStringLiteral("k") : QStringLiteral("_rowid_"); }

    // One row per hostile value, that value in every column (the columns' affinities store it
    // as they do), then a row holding a large BLOB in the untyped column only.
    void insertValues(sqlite3 *db)
    {
        const auto &api = db::SQLite();
        const int count = int(std::size(Columns));
        QStringList marks;
        // The columns take parameters ?2 upward, leaving ?1 for k.
        for (int i = 0; i < count; ++i)
            marks << QStringLiteral("?%1").arg(i + 2);
        const QString names = (GetParam().withoutRowid ? QStringLiteral("k, ") : QString()) + columnList(false);
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3%4)")
                                .arg(db::QuoteIdentifier(Table), names,
                                     GetParam().withoutRowid ? QStringLiteral("?1, ") : QString(),
                                     marks.join(QStringLiteral(", ")));
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(api.sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK)
            << api.sqlite3_errmsg(db);
        QList<TValue> values = hostileValues();
        values << TValue(); // the row of the large BLOB
        for (int row = 0; row < values.size(); ++row) {
            // ?1 gets the row index; only the WITHOUT ROWID statement uses it, as k.
            api.sqlite3_bind_int64(stmt, 1, row);
            for (int column = 0; column < count; ++column) {
                const int parameter = column + 2;
                // In the last row, column 0 (the untyped rowid column) gets the large BLOB. Every
                // other column in that row gets the empty variant, so it is bound as NULL.
                const TValue &value = row == values.size() - 1 && column == 0 ? TValue(TBlob{largeBlob()}) : values[row];
                if (const auto *integer = std::get_if<std::int64_t>(&value))
                    api.sqlite3_bind_int64(stmt, parameter, *integer);
                else if (const auto *real = std::get_if<double>(&value))
                    api.sqlite3_bind_double(stmt, parameter, *real);
                else if (const auto *text = std::get_if<TText>(&value))
                    api.sqlite3_bind_text(stmt, parameter, text->bytes.constData(), int(text->bytes.size()),
                                          SQLITE_TRANSIENT);
                else if (const auto *blob = std::get_if<TBlob>(&value))
                    api.sqlite3_bind_blob(stmt, parameter, blob->bytes.constData(), int(blob->bytes.size()),
                                          SQLITE_TRANSIENT);
                else
                    api.sqlite3_bind_null(stmt, parameter);
            }
            ASSERT_EQ(api.sqlite3_step(stmt), SQLITE_DONE) << api.sqlite3_errmsg(db);
            // Resetting lets the one prepared statement be stepped again for the next row with
            // fresh bindings.
            api.sqlite3_reset(stmt);
        }
        api.sqlite3_finalize(stmt);
    }
    static QByteArray largeBlob()
    {
        // 3 * 1024 * 1024 + 7 gives 3145735 bytes.
        QByteArray bytes(3 * 1024 * 1024 + 7, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        return bytes;
    }

    // Every value of the table, row by row in storage order: "typeof:hex" per column, where the
    // hex of a real is its eight bytes (hex() of a real shows only 15 digits of it), and a
    // text's hex() holds every byte, NULs too.
    QList<QStringList> contents(sqlite3 *db) const
    {
        const auto &api = db::SQLite();
        QList<QStringList> rows;
        QStringList parts;
        for (const TColumnDef &column : Columns) {
            const QString name = db::QuoteIdentifier(QString::fromUtf8(column.name));
            // Three expressions are read per column, so column c's type, hex and value sit at 3c,
            // 3c+1 and 3c+2.
            parts << QStringLiteral("typeof(%1), hex(%1), %1").arg(name);
        }
        sqlite3_stmt *stmt = nullptr;
        const QString sql = QStringLiteral("select %1 from %2 order by %3")
                                .arg(parts.join(QStringLiteral(", ")), db::QuoteIdentifier(Table), orderBy());
        EXPECT_EQ(api.sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK)
            << api.sqlite3_errmsg(db);
        // Checking stmt stops the loop when prepare failed, because the EXPECT above does not
        // return.
        while (stmt && api.sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < int(std::size(Columns)); ++c) {
                const QString type = QString::fromUtf8(reinterpret_cast<const char *>(api.sqlite3_column_text(stmt, 3 * c)));
                QString bytes = QString::fromLatin1(reinterpret_cast<const char *>(api.sqlite3_column_text(stmt, 3 * c + 1)));
                // A real is compared by its eight bytes in memory order, so two doubles that print
                // alike but differ in their last bits still count as different.
                if (type == QLatin1String("real")) {
                    const double value = api.sqlite3_column_double(stmt, 3 * c + 2);
                    bytes = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(&value), sizeof value).toHex());
                }
                // More than 64 hex digits are cut down to the byte length and a hash. This covers
                // the large BLOB and also the 256-byte small value, which has 512 digits; both
                // sides are shortened the same way.
                if (bytes.size() > 64) // the large BLOB: its length and a digest stand for it
                    bytes = QStringLiteral("%1 bytes, %2").arg(bytes.size() / 2).arg(qHash(bytes));
                // Each cell becomes "name type:bytes", so a mismatch shows which column lost its
                // class or its bytes.
                row << QStringLiteral("%1 %2:%3").arg(QString::fromUtf8(Columns[c].name), type, bytes);
            }
            rows << row;
        }
        api.sqlite3_finalize(stmt);
        return rows;
    }

    sqlite3 *target = nullptr;
};

const QString TransferRoundTripTest::Table = QStringLiteral("order \"x\" %1 %s");

TEST_P(TransferRoundTripTest, EveryValueComesBackWithItsClassAndBytes)
{
    const TRoundTrip param = GetParam();
    // The exporter reads the column list from the same statement that it later runs.
    const QString sql = QStringLiteral("select * from %1").arg(db::QuoteIdentifier(Table));
    TExportColumns columns;
    ASSERT_TRUE(TDataExporter::ReadColumns(dm->Connection(), sql, columns));
    TExportSettings settings;
    settings.type = param.type;
    settings.quoteStrings = param.quote;
    settings.separator = param.separator;
    settings.table = Table;
    const QString file = path(QStringLiteral("out") + TDataExporter::Extension(param.type));
    const TExportResult exported = TDataExporter::Run(dm->Connection(), sql, columns, settings, file);
    // The file must be written and the error must also be empty; either check alone would let a
    // partial failure through.
    ASSERT_TRUE(exported.written) << exported.error.toStdString();
    ASSERT_TRUE(exported.error.isEmpty()) << exported.error.toStdString();

    if (param.type == etSQL) {
        // The script runs as it stands.
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QByteArray text = script.readAll();
        char *error = nullptr;
        // sqlite3_exec runs the whole script and sets error only when a statement fails.
        db::SQLite().sqlite3_exec(target, text.constData(), nullptr, nullptr, &error);
        ASSERT_EQ(error, nullptr) << error;
    } else {
        QString error;
        auto source = OpenImportSource(file, QString(), true, error);
        ASSERT_TRUE(source) << error.toStdString();
        TImportJob job;
        job.schema = QStringLiteral("main");
        job.table = Table;
        db::GetTableFields(target, job.schema, job.table, job.fields);
        // The default mappings pair the target's fields with the source's column names.
        job.mappings = TDataImporter::DefaultMappings(job.fields, source->Names());
        QStringList messages;
        const TImportResult imported =
            TDataImporter::Run(target, job, *source, [&](const QString &line) { messages << line; });
        // The expected count is one row per hostile value plus the large-BLOB row. The summary
        // must be the importer's only message.
        const qsizetype rows = hostileValues().size() + 1;
        EXPECT_EQ(messages, QStringList{TDataImporter::SummaryText(rows, rows)});
        EXPECT_EQ(imported.failed, 0);
    }

    const QList<QStringList> before = contents(dm->Connection());
    const QList<QStringList> after = contents(target);
    // The row counts are compared first, so the loop below cannot index past the end of the
    // target's rows.
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype row = 0; row < before.size(); ++row)
        EXPECT_EQ(after[row], before[row]) << "row " << row;
}

// Each layout gets 3 separators times 2 quoting choices for CSV, then 2 XML cases and 1 SQL case:
// 9 cases. Both layouts together give 18.
std::vector<TRoundTrip> roundTrips()
{
    std::vector<TRoundTrip> cases;
    for (const bool withoutRowid : {false, true}) {
        for (const char separator : {',', ';', '\t'})
            for (const bool quote : {false, true})
                cases.push_back({etCSV, quote, separator, withoutRowid});
        for (const bool quote : {false, true})
            cases.push_back({etXML, quote, ';', withoutRowid});
        cases.push_back({etSQL, true, ';', withoutRowid});
    }
    return cases;
}

// Each instance is named by caseName, so the test list shows the format and options of every run.
INSTANTIATE_TEST_SUITE_P(Formats, TransferRoundTripTest, ::testing::ValuesIn(roundTrips()),
                         [](const auto &info) { return caseName(info.param); });

} // namespace
} // namespace dorvel::tools
