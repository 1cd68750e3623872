// Descriptions of a table's columns, indexes and foreign keys as the data layer reads them.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace dorvel::db {

// One column of a table or a result (and in some windows the holder of one value of it).
struct TSQLiteField {
    QString tableName;          // set only for result columns
    QString fieldName;
    std::int32_t fieldType = 0; // storage class: 1 integer, 2 float, 3 text, 4 BLOB, 5 null
    QString dataType;           // declared type as written in the table definition
    QString collationSequence;
    bool notNull = false;
    bool primaryKey = false;
    bool foreignKey = false;    // set by users of the record
    bool uniqueKey = false;     // set by users of the record
    bool autoIncrement = false;
    QString defaultValue;       // default expression as the engine reports it
    QString Value;
    std::int32_t Size = 0;
    bool isNull = false;
    bool isBLOB = false;
    QString xmlType;
};
using TSQLiteFieldInfo = QList<TSQLiteField>;

struct TSQLiteIndex {
    QString Name;
    bool Unique = false;   // made by a UNIQUE constraint
    bool Primary = false;  // made by the PRIMARY KEY
    bool IsUnique = false; // enforces uniqueness
    QString Fields;        // indexed column names joined by ","
};
using TSQLiteIndexInfo = QList<TSQLiteIndex>;

// One column pair of a foreign key; a key over two columns gives two records.
struct TSQLiteForeignKey {
    QString refTable;
    QString fromField;
    QString toField;
    QString onUpdate;
    QString onDelete;
    QString Match;
};
using TSQLiteFKInfo = QList<TSQLiteForeignKey>;

} // namespace dorvel::db
