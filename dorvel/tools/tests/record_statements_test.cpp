// The record editor's INSERT and UPDATE statements and its DML page.
#include "record_statements.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::tools {
namespace {

TEST(RecordStatementsTest, ChangedValuesBecomeLiteralsByDeclaredType)
{
    const struct {
        const char *type;
        const char *value;
        const char *literal;
    } cases[] = {
        {"INTEGER", "42", "42"},
        {"INTEGER", "-1.5e+3", "-1.5e+3"},
        {"INTEGER", "4x", "'4x'"},          // not a number: stored as text
        {"NUMERIC", "1.", "'1.'"},          // a fraction needs digits
        {"", "", "''"},
        {"NVARCHAR(40)", "42", "'42'"},     // text types always quote
        {"text", "7", "'7'"},
        {"INTEGER", "O'Brien", "'O''Brien'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditedValueLiteral(QString::fromLatin1(c.type), QString::fromLatin1(c.value)), QString::fromLatin1(c.literal))
            << c.type << " " << c.value;
}

TEST(RecordStatementsTest, InsertAndUpdateNameOnlyTheChangedFields)
{
    const QList<TFieldChange> changes = {{QStringLiteral("Name"), QStringLiteral("TEXT"), QStringLiteral("It's")},
                                         {QStringLiteral("odd \"col\""), QStringLiteral("INTEGER"), QStringLiteral("3")}};
    const QString table = QStringLiteral("\"main\".\"t\"");
    EXPECT_EQ(RecordStatement(table, -1, changes),
              QStringLiteral("insert into \"main\".\"t\" (\"Name\",\"odd \"\"col\"\"\") values ('It''s',3)"));
    EXPECT_EQ(RecordStatement(table, 17, changes),
              QStringLiteral("update \"main\".\"t\" set \"Name\"='It''s',\"odd \"\"col\"\"\"=3 where rowid=17"));
    EXPECT_EQ(RecordStatement(table, 17, {}), QString());
}

TEST(RecordStatementsTest, DMLShowsNullsBlobsAndValues)
{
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
    const QString dml = RecordDML(QStringLiteral("t"), fields, [](const db::TSQLiteField &field) -> std::optional<QByteArray> {
        if (field.fieldName == QLatin1String("data"))
            return QByteArray("\x01\x02\xFF", 3);
        return QByteArray();
    });
    EXPECT_EQ(dml, QStringLiteral("insert into t (id,note,data,empty,memo) values (7,null,X'0102FF',null,1234);"));
}

} // namespace
} // namespace dorvel::tools
