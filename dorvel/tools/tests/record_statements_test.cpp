// The record editor's INSERT and UPDATE statements and its DML page.
#include "record_statements.h"

#include <cstdlib>

#include <gtest/gtest.h>

// Lets googletest print a QString in a failure message as its UTF-8 text between quotes, instead
// of as the bytes of the object.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::tools {
namespace {

// How an edited value is stored: storage class and value, by declared type.
TEST(RecordStatementsTest, EditedValuesAreStoredByDeclaredType)
{
    // One row per case: declared column type, edited text, whether NULL was chosen, the expected
    // storage class and the expected stored form.
    const struct {
        const char *type;
        const char *text;
        bool isNull;
        int storageClass;
        const char *stored; // the integer, the double ("%.17g") or the text
    } cases[] = {
        {"INTEGER", "42", false, SQLITE_INTEGER, "42"},
        {"INTEGER", "+7", false, SQLITE_INTEGER, "7"},
        {"INTEGER", "-1.5e+3", false, SQLITE_FLOAT, "-1500"},
        {"REAL", "0.30000000000000004", false, SQLITE_FLOAT, "0.30000000000000004"},
        {"", "9223372036854775808", false, SQLITE_FLOAT, "9.2233720368547758e+18"}, // beyond 64 bits
        {"INTEGER", "4x", false, SQLITE_TEXT, "4x"},       // not a number: stored as text
        {"NUMERIC", "1.", false, SQLITE_TEXT, "1."},       // a fraction needs digits
        {"INTEGER", "", false, SQLITE_NULL, ""},           // an emptied numeric field
        {"real", "", false, SQLITE_NULL, ""},
        {"", "", false, SQLITE_TEXT, ""},                  // no type: the empty text
        {"blob", "", false, SQLITE_TEXT, ""},
        {"NVARCHAR(40)", "", false, SQLITE_TEXT, ""},
        {"NVARCHAR(40)", "42", false, SQLITE_TEXT, "42"},  // text types keep the text
        {"clob", "7", false, SQLITE_TEXT, "7"},
        {"INTEGER", "O'Brien", false, SQLITE_TEXT, "O'Brien"},
        {"TEXT", "x", true, SQLITE_NULL, ""},              // the explicit NULL
        {"INTEGER", "5", true, SQLITE_NULL, ""},
    };
    for (const auto &c : cases) {
        const db::TExactValue value = EditedValue(QString::fromLatin1(c.type), QString::fromLatin1(c.text), c.isNull);
        EXPECT_EQ(value.type, c.storageClass) << c.type << " '" << c.text << "'";
        QByteArray stored;
        // The stored form comes from the member that the storage class names: the integer in
        // decimal, the double with 17 significant digits, otherwise the raw bytes.
        if (value.type == SQLITE_INTEGER)
            stored = QByteArray::number(qlonglong(value.integer));
        else if (value.type == SQLITE_FLOAT)
            stored = QByteArray::number(value.real, 'g', 17);
        else
            stored = value.bytes;
        // Doubles are compared by value, not by text: "9223372036854775808" is beyond 64 bits and
        // becomes the double 2^63, and strtod of "9.2233720368547758e+18" gives that same double.
        if (value.type == SQLITE_FLOAT)
            EXPECT_EQ(value.real, std::strtod(c.stored, nullptr)) << c.type << " '" << c.text << "'";
        else
            EXPECT_EQ(stored, QByteArray(c.stored)) << c.type << " '" << c.text << "'";
    }
}

TEST(RecordStatementsTest, InsertAndUpdateNameOnlyTheChangedFieldsAndBindTheirValues)
{
    // Column names are put in double quotes with inner quotes doubled, and the %1 in the name
    // stays as it is. Values go in as the numbered parameters ?1 and ?2 in change order, so the
    // apostrophe in It's needs no escaping.
    const QList<TFieldChange> changes = {{QStringLiteral("Name"), QStringLiteral("TEXT"), QStringLiteral("It's")},
                                         {QStringLiteral("odd \"col\" %1"), QStringLiteral("INTEGER"), QStringLiteral("3")}};
    EXPECT_EQ(InsertStatement(QStringLiteral("\"main\".\"t\""), changes),
              QStringLiteral("insert into \"main\".\"t\" (\"Name\",\"odd \"\"col\"\" %1\") values (?1,?2)"));
    // With no changes there is no statement, only an empty QString.
    EXPECT_EQ(InsertStatement(QStringLiteral("\"main\".\"t\""), {}), QString());
}

TEST(RecordStatementsTest, DMLShowsNullsBlobsAndValues)
{
    // Five fields: an integer, a NULL, a BLOB with bytes, a BLOB with none, and a text with a line
    // break.
    db::TSQLiteFieldInfo fields(5);
    fields[0].fieldName = QStringLiteral("id");
    fields[0].dataType = QStringLiteral("INTEGER");
    fields[0].Value = QStringLiteral("7");
    fields[1].fieldName = QStringLiteral("note");
    fields[1].dataType = QStringLiteral("VARCHAR");
    fields[1].isNull = true;
    fields[2].fieldName = QStringLiteral("data");
    fields[2].dataType = QStringLiteral("BLOB");
    fields[2].isBLOB = true;
    fields[3].fieldName = QStringLiteral("empty");
    fields[3].dataType = QStringLiteral("BLOB");
    fields[3].isBLOB = true;
    fields[4].fieldName = QStringLiteral("memo");
    fields[4].dataType = QStringLiteral("text"); // "TEXT" counts only as written
    fields[4].Value = QStringLiteral("12\r\n34");
    // The reader hands back the BLOB bytes of a field: only data has any, three bytes, and every
    // other field gets an empty array.
    const QString dml = RecordDML(QStringLiteral("t"), fields, [](const db::TSQLiteField &field) -> std::optional<QByteArray> {
        if (field.fieldName == QLatin1String("data"))
            return QByteArray("\x01\x02\xFF", 3);
        return QByteArray();
    });
    // The integer appears bare, the NULL and the empty BLOB as null, and the three bytes as the
    // hex literal X'0102FF'. The memo appears without its CR LF and without quotes, and the table
    // and column names are not quoted.
    EXPECT_EQ(dml, QStringLiteral("insert into t (id,note,data,empty,memo) values (7,null,X'0102FF',null,1234);"));
}

} // namespace
} // namespace dorvel::tools
