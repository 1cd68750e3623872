// The rows of a table window's property lists.
#include "table_property_rows.h"

namespace dorvel::tools {

namespace {

// Gives the image when the flag holds and piNone otherwise, so a list cell shows an image only for
// a flag that is set: for example, imageIf(field.notNull, piCheck) puts a check in the "Not Null"
// column of NOT NULL fields.
int imageIf(bool condition, int image)
{
    return condition ? image : piNone;
}

} // namespace

// Ten captions, matching the ten texts and ten images that FieldRows builds per row; "#" gets the
// field's 0-based index.
QStringList FieldColumns()
{
    return {QStringLiteral("#"), QStringLiteral("PK"), QStringLiteral("FK"), QStringLiteral("UNQ"),
            QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Not Null"), QStringLiteral("Auto Inc"),
            QStringLiteral("Default"), QStringLiteral("Collation")};
}

// The first column has no caption: ForeignKeyRows leaves its text empty and puts the foreign-key
// image there.
QStringList ForeignKeyColumns()
{
    return {QString(), QStringLiteral("Reference Table"), QStringLiteral("From Field"), QStringLiteral("To Field"),
            QStringLiteral("On Update"), QStringLiteral("On Delete"), QStringLiteral("Match")};
}

QStringList IndexColumns()
{
    return {QString(), QStringLiteral("Name"), QStringLiteral("Fields"), QStringLiteral("Unique")};
}

QStringList TriggerColumns()
{
    return {QString(), QStringLiteral("Name")};
}

// Both flags are cleared before each field is checked, so marks from an earlier call do not
// linger. A field matched by several keys or indexes is simply marked once.
void MarkKeyFields(db::TSQLiteFieldInfo &fields, const db::TSQLiteFKInfo &keys, const db::TSQLiteIndexInfo &indexes)
{
    for (db::TSQLiteField &field : fields) {
        field.foreignKey = false;
        for (const db::TSQLiteForeignKey &key : keys)
            if (key.fromField.compare(field.fieldName, Qt::CaseInsensitive) == 0)
                field.foreignKey = true;
        // ",a,b," holds ",b,": the name is one of the index's columns, not a part of one.
        const QString enclosed = QLatin1Char(',') + field.fieldName + QLatin1Char(',');
        field.uniqueKey = false;
        for (const db::TSQLiteIndex &index : indexes)
            if ((QLatin1Char(',') + index.Fields + QLatin1Char(',')).contains(enclosed, Qt::CaseInsensitive))
                field.uniqueKey = true;
    }
}

TPropertyListRows FieldRows(const db::TSQLiteFieldInfo &fields)
{
    TPropertyListRows rows;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const db::TSQLiteField &field = fields[i];
        TPropertyListRow row;
        row.texts = {QString::number(i), QString(), QString(), QString(), field.fieldName, field.dataType,
                     QString(), QString(), field.defaultValue, field.collationSequence};
        // The flag columns carry images, not texts: "Not Null" and "Auto Inc" show a check. The
        // unique image appears only on fields that are neither primary nor foreign keys, while a
        // field that is both a primary and a foreign key shows both images.
        row.images = {piNone,
                      imageIf(field.primaryKey, piPrimaryKey),
                      imageIf(field.foreignKey, piForeignKey),
                      imageIf(field.uniqueKey && !field.primaryKey && !field.foreignKey, piUnique),
                      piNone,
                      piNone,
                      imageIf(field.notNull, piCheck),
                      imageIf(field.autoIncrement, piCheck),
                      piNone,
                      piNone};
        rows << row;
    }
    return rows;
}

TPropertyListRows ForeignKeyRows(const db::TSQLiteFKInfo &keys)
{
    TPropertyListRows rows;
    for (const db::TSQLiteForeignKey &key : keys)
        rows << TPropertyListRow{{QString(), key.refTable, key.fromField, key.toField, key.onUpdate, key.onDelete, key.Match},
                             {piForeignKey, piNone, piNone, piNone, piNone, piNone, piNone}};
    return rows;
}

TPropertyListRows IndexRows(const db::TSQLiteIndexInfo &indexes)
{
    TPropertyListRows rows;
    for (const db::TSQLiteIndex &index : indexes) {
        // A primary index shows the primary-key image, else the unique image when Unique holds,
        // else none. The check in the last column follows IsUnique, a separate field from Unique.
        const int icon = index.Primary ? int(piPrimaryKey) : imageIf(index.Unique, piUnique);
        rows << TPropertyListRow{{QString(), index.Name, index.Fields, QString()},
                             {icon, piNone, piNone, imageIf(index.IsUnique, piCheck)}};
    }
    return rows;
}

TPropertyListRows TriggerRows(const db::NameValueList &triggers)
{
    TPropertyListRows rows;
    for (const db::NameValueItem &trigger : triggers)
        rows << TPropertyListRow{{QString(), trigger.name}, {piTrigger, piNone}};
    return rows;
}

QString PageCaption(const QString &name, int count)
{
    return QStringLiteral(" %1 (%2) ").arg(name).arg(count);
}

} // namespace dorvel::tools
