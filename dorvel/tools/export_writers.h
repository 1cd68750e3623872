// The three file formats of the export, one writer each: the lines before the rows, one line per
// result row, the lines after them. Every value is written from its own storage class, so that
// the import (or the engine, for an SQL script) reads back the same class and the same bytes.
#pragma once

#include "data_exporter.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace dorvel::workspace {
class TAtomicFileWriter;
}

namespace dorvel::tools {

// Collects the output in UTF-8 and hands it to the file in large parts. Lines end in CR LF;
// with systemCodePage each line is converted to the system code page, and a line that the code
// page cannot hold exactly fails the output instead of being written changed.
class TExportOutput {
public:
    TExportOutput(workspace::TAtomicFileWriter &file, bool systemCodePage);
    // The line being made (UTF-8 from the last line end on).
    QByteArray &buffer() { return FBuffer; }
    // Ends the line; false when it could not be converted or written (ErrorText says why).
    bool endLine();
    bool flush();
    QString ErrorText() const { return FError; }

private:
    workspace::TAtomicFileWriter &FFile;
    bool FConvert;
    QByteArray FBuffer;
    qsizetype FLineStart = 0;
    QString FError;
};

class TExportWriter {
public:
    virtual ~TExportWriter() = default;
    // The writer of settings.type over columns; statements of its own (the SQL script checks
    // its reals) go to db.
    static std::unique_ptr<TExportWriter> Make(sqlite3 *db, const TExportColumns &columns,
                                               const TExportSettings &settings);

    // The lines before the rows. False (and error says why) when the format cannot carry the
    // columns: nothing is to be written then.
    virtual bool Begin(TExportOutput &out, QString &error) = 0;
    // One line for the current row of stmt.
    virtual bool Row(TExportOutput &out, sqlite3_stmt *stmt) = 0;
    virtual bool End(TExportOutput &out) { Q_UNUSED(out); return true; }
};

// The literal of a real in an SQL script that the engine reads back as exactly this double: its
// text (RealText) when the engine's conversion on db gives the double back, else the first of
// 17 to 20 significant digits that does, else a product or quotient of an integer and powers of
// two, which the engine computes without rounding.
QByteArray SqlRealLiteral(sqlite3 *db, double value);
// The literal of a text (UTF-8 bytes, any bytes): in single quotes with inner single quotes
// doubled; NUL characters joined in as char(0); bytes that are no UTF-8 as cast(X'...' as text).
QByteArray SqlTextLiteral(QByteArrayView bytes);

} // namespace dorvel::tools
