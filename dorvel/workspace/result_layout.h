// How the rows of a query are written into the result buffer: the column descriptions taken
// from the first row, the table layout (fixed widths, header lines, cut values) and the column
// layout (one "name: value" line per column).
#pragma once

#include "sqlite_records.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::workspace {

enum TFormatType : int { ftTable = 0, ftColumn = 1 };

class TResultLayout {
public:
    TResultLayout(int formatType, int textFieldDefaultSize);

    // Describes the result columns of stmt; call after the first step, since sizes and storage
    // classes come from the first row. Without a row (hasRow false) size is 0 and class NULL.
    void Describe(sqlite3_stmt *stmt, bool hasRow);
    // Or from descriptions made elsewhere.
    void SetFields(const db::TSQLiteFieldInfo &fields);

    const db::TSQLiteFieldInfo &Fields() const { return FFields; }
    const QList<int> &Widths() const { return FWidths; }
    bool TableLayout() const { return FFormatType != ftColumn; }

    // Table layout: the names line, the types line (left out when blank) and a dash line as
    // long as the names line. Nothing in column layout.
    QStringList HeaderLines() const;
    // The dash line that closes the rows (empty in column layout).
    const QString &DashLine() const { return FDashLine; }

    // The current row of stmt: one line in table layout; in column layout a block of
    // "name: value" lines, each ended by a line break, and one more line break.
    QString FormatRow(sqlite3_stmt *stmt) const;
    // Table layout only: the same line as FormatRow, appended to out as UTF-8. Values in
    // well-formed UTF-8 without control characters (nearly all) go from the engine's bytes
    // straight into out, measured in UTF-16 units as FormatRow counts; only the others take the
    // way through QString.
    void AppendTableRowUtf8(QByteArray &out, sqlite3_stmt *stmt) const;

    // The text of one value: "(null)", "(BLOB)" for columns declared as BLOB, else the text.
    static QString ValueText(sqlite3_stmt *stmt, int column, bool blobColumn);
    // The description of one result column from the current row (if any).
    static db::TSQLiteField DescribeColumn(sqlite3_stmt *stmt, int column, bool hasRow);
    // The number between the first "(" and the first ")" of a declared type, 0 when none.
    static int DeclaredSize(const QString &dataType);
    // The table layout width of a column.
    static int ColumnWidth(const db::TSQLiteField &field, int textFieldDefaultSize);
    // Right-aligned columns: declared types containing double, float, real, int or num.
    static bool IsNumericType(const QString &dataType);
    // A value cut to the width ("..." in its last three places) and aligned, two spaces after.
    // Line breaks in it become spaces: a row of the table is one line of the buffer.
    static void AppendCell(QString &line, const QString &text, int width, bool numeric);

private:
    void computeLayout();

    int FFormatType;
    int FTextFieldDefaultSize;
    db::TSQLiteFieldInfo FFields;
    QList<int> FWidths;
    QList<bool> FNumeric;
    QList<bool> FBlob;
    QString FNamesLine;
    QString FTypesLine;
    QString FDashLine;
    qsizetype FLineLength = 0;
};

} // namespace dorvel::workspace
