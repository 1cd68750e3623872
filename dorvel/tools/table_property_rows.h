// The rows of a table window's property lists (fields, foreign keys, indices, triggers) as
// texts and object images, without widgets.
#pragma once

#include "dm_dorv_main.h"
#include "sqlite_records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::tools {

// Object images of the property lists.
enum TPropertyImage { piNone = -1, piPrimaryKey = 8, piCheck = 9, piTrigger = 12, piForeignKey = 19, piUnique = 20 };

// One list row: a text and an image (piNone for none) per column.
struct TPropertyListRow {
    QStringList texts;
    QList<int> images;
};
using TPropertyListRows = QList<TPropertyListRow>;

// The column captions of each list, in order.
QStringList FieldColumns();
QStringList ForeignKeyColumns();
QStringList IndexColumns();
QStringList TriggerColumns();

// Marks the fields that are the source of some foreign key (foreignKey) and those named in the
// column list of some index (uniqueKey; any index, unique or not), names compared ignoring case.
void MarkKeyFields(db::TSQLiteFieldInfo &fields, const db::TSQLiteFKInfo &keys, const db::TSQLiteIndexInfo &indexes);

TPropertyListRows FieldRows(const db::TSQLiteFieldInfo &fields);
TPropertyListRows ForeignKeyRows(const db::TSQLiteFKInfo &keys);
TPropertyListRows IndexRows(const db::TSQLiteIndexInfo &indexes);
TPropertyListRows TriggerRows(const db::NameValueList &triggers);

// " Fields (3) " and the like: the caption of a page with its row count.
QString PageCaption(const QString &name, int count);

} // namespace dorvel::tools
