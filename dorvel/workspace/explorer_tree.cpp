// Building the explorer tree.
#include "explorer_tree.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace dorvel::workspace {

namespace {

// Builds a level-1 group with one level-2 child per name and value pair: the name has its control
// characters trimmed and the value becomes Info. Children are sorted ignoring case, and the sort
// is stable, so names equal apart from case keep their read order. The group is bold and counts
// its children only when it has some: three tables give "Tables (3)" in bold, none gives plain
// "Tables".
TExplorerNode category(const QString &name, int image, db::TObjectType type, int database,
                       const db::NameValueList &items)
{
    TExplorerNode node;
    node.Name = name;
    node.ImageIndex = image;
    node.ObjectType = type;
    node.DBIndex = database;
    node.Level = 1;
    for (const db::NameValueItem &item : items) {
        TExplorerNode child;
        child.Name = db::TrimControl(item.name);
        child.Info = item.value;
        child.ImageIndex = image;
        child.ObjectType = type;
        child.DBIndex = database;
        child.Level = 2;
        node.Children.append(child);
    }
    std::stable_sort(node.Children.begin(), node.Children.end(), [](const TExplorerNode &a, const TExplorerNode &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    node.Bold = !node.Children.isEmpty();
    node.Info = node.Children.isEmpty() ? QString() : QString::number(node.Children.size());
    return node;
}

// The row is pushed before its node is tested and popped again when neither the node nor its
// subtree matched, so on true the path holds the rows from the top down to the match.
bool findIn(const QList<TExplorerNode> &nodes, const QString &name, db::TObjectType type, QList<int> &path)
{
    for (int row = 0; row < nodes.size(); ++row) {
        path.append(row);
        const TExplorerNode &node = nodes.at(row);
        if (node.Name == name && node.ObjectType == type)
            return true;
        if (findIn(node.Children, name, type, path))
            return true;
        path.removeLast();
    }
    return false;
}

} // namespace

TExplorerTree BuildExplorerTree(const db::Tdm_dorv_Main &dataModule)
{
    TExplorerTree tree;
    const int count = int(dataModule.DatabaseCount());
    if (count == 0) {
        // The placeholder keeps DBIndex -1 and has no children, which later steps use to skip it.
        TExplorerNode placeholder;
        placeholder.Name = QLatin1String(NoDatabaseText);
        tree.append(placeholder);
        return tree;
    }
    for (int i = 0; i < count; ++i) {
        const db::TDatabase database = dataModule.GetDatabase(i);
        TExplorerNode node;
        node.Name = database.Name;
        // Info holds the database's file name, which ExplorerNodeTip turns into the full path.
        node.Info = database.FileName;
        node.ImageIndex = 1;
        node.Color = 0x008000;
        node.Bold = true;
        node.ObjectType = db::otDatabase;
        node.DBIndex = i;
        db::NameValueList items;
        // A list that fails keeps what was read; the rest of the tree is still built.
        try { dataModule.GetTableNamesEx(i, items); } catch (...) {}
        node.Children.append(category(QStringLiteral("Tables"), 2, db::otTable, i, items));
        // Items is cleared between the lists so that each category gets only its own names.
        items.clear();
        try { dataModule.GetViewNamesEx(i, items); } catch (...) {}
        node.Children.append(category(QStringLiteral("Views"), 3, db::otView, i, items));
        items.clear();
        try { dataModule.GetTriggerNamesEx(i, items); } catch (...) {}
        node.Children.append(category(QStringLiteral("Triggers"), 12, db::otTrigger, i, items));
        tree.append(node);
    }
    return tree;
}

namespace {

// Image numbers of the object image list.
constexpr int IndexImage = 20;
constexpr int PrimaryKeyImage = 8;
constexpr int ForeignKeyImage = 19;
constexpr int UniqueImage = 20;

TExplorerNode indexGroup(const db::Tdm_dorv_Main &dataModule, int database)
{
    // The database name is quoted because it goes into the SQL text as the schema qualifier.
    const QString alias = db::QuoteIdentifier(dataModule.GetDatabase(database).Name);
    db::QueryList rows;
    db::QueryNameList(dataModule.Connection(),
                    QStringLiteral("select name, tbl_name from %1.sqlite_master where type='index' order by name").arg(alias),
                    rows, QString());
    // Indexes the engine made for a PRIMARY KEY or UNIQUE constraint have no SQL text.
    db::QueryList automatic;
    db::QueryNameList(dataModule.Connection(),
                    QStringLiteral("select name from %1.sqlite_master where type='index' and sql is null").arg(alias),
                    automatic, QString());
    QSet<QString> automaticNames;
    for (const db::QueryListItem &row : automatic)
        automaticNames.insert(row.text);

    db::NameValueList items;
    for (const db::QueryListItem &row : rows) {
        // Only rows whose object holds a string are kept; that string becomes the node's name and
        // row.text its Info.
        if (const auto *name = std::get_if<QString>(&row.object))
            items.append({*name, row.text});
    }
    TExplorerNode group = category(QStringLiteral("Indexes"), IndexImage, db::otIndex, database, items);
    for (TExplorerNode &index : group.Children) {
        // Table is copied before the ", automatic" suffix is added, so it keeps the bare Info
        // text.
        index.Table = index.Info;
        if (automaticNames.contains(index.Name))
            index.Info += QStringLiteral(", automatic");
    }
    return group;
}

} // namespace

void AddExplorerExtras(TExplorerTree &tree, const db::Tdm_dorv_Main &dataModule)
{
    for (TExplorerNode &database : tree) {
        // Skips the placeholder (DBIndex -1) and any node that is not a database, and skips
        // everything when there is no connection.
        if (database.DBIndex < 0 || database.Level != 0 || !dataModule.Connection())
            continue;
        for (TExplorerNode &group : database.Children) {
            if (group.ObjectType != db::otTable && group.ObjectType != db::otView)
                continue;
            for (TExplorerNode &object : group.Children) {
                object.Table = object.Name;
                // Table names the object itself; ColumnsPending lets the model read the columns on
                // first expansion.
                object.ColumnsPending = true;
            }
        }
        // An index list that cannot be read gives an empty group; the rest stays.
        try {
            // Appended last, so Indexes follows Tables, Views and Triggers.
            database.Children.append(indexGroup(dataModule, database.DBIndex));
        } catch (...) {
            database.Children.append(category(QStringLiteral("Indexes"), IndexImage, db::otIndex, database.DBIndex, {}));
        }
    }
}

QList<TExplorerNode> ReadExplorerColumns(const db::Tdm_dorv_Main &dataModule, const TExplorerNode &object)
{
    QList<TExplorerNode> columns;
    // An unknown database or no connection gives the same empty list as a failed read.
    if (!dataModule.Connection() || object.DBIndex < 0 || object.DBIndex >= int(dataModule.DatabaseCount()))
        return columns;
    const QString alias = dataModule.GetDatabase(object.DBIndex).Name;
    db::TSQLiteFieldInfo fields;
    db::TSQLiteFKInfo keys;
    db::TSQLiteIndexInfo indexes;
    try {
        db::GetTableFields(dataModule.Connection(), alias, object.Name, fields);
        // For views only the fields are read; keys and indexes stay empty, so a view column never
        // gets the foreign-key or unique image.
        if (object.ObjectType == db::otTable) {
            db::GetTableForeignKeys(dataModule.Connection(), object.Name, keys, alias);
            db::GetTableIndexes(dataModule.Connection(), object.Name, indexes, alias);
        }
    } catch (...) {
        return columns;
    }
    for (const db::TSQLiteField &field : fields) {
        TExplorerNode node;
        node.Name = field.fieldName;
        QStringList info;
        // The parts are joined by spaces: type "INTEGER", primary key and not null give "INTEGER
        // PK NOT NULL"; a blank type with a primary key gives "PK".
        if (!field.dataType.trimmed().isEmpty())
            info << field.dataType.trimmed();
        if (field.primaryKey)
            info << QStringLiteral("PK");
        if (field.notNull)
            info << QStringLiteral("NOT NULL");
        node.Info = info.join(QLatin1Char(' '));
        bool foreign = false;
        for (const db::TSQLiteForeignKey &key : keys)
            foreign = foreign || key.fromField.compare(field.fieldName, Qt::CaseInsensitive) == 0;
        bool unique = false;
        // As the table window marks them: a column named in any index.
        for (const db::TSQLiteIndex &index : indexes) {
            // Fields is a comma-separated list; each part is trimmed and compared ignoring case,
            // so "a, B" marks the columns a and b.
            for (const QString &name : index.Fields.split(QLatin1Char(',')))
                unique = unique || name.trimmed().compare(field.fieldName, Qt::CaseInsensitive) == 0;
        }
        // Primary key takes precedence over foreign key, which takes precedence over index
        // membership; -1 means no image.
        node.ImageIndex = field.primaryKey ? PrimaryKeyImage : foreign ? ForeignKeyImage : unique ? UniqueImage : -1;
        node.ObjectType = db::otColumn;
        node.DBIndex = object.DBIndex;
        node.Level = 3;
        node.Table = object.Name;
        columns.append(node);
    }
    return columns;
}

QString ExplorerNodeTip(const TExplorerNode &node)
{
    // Only real database nodes (level 0, DBIndex 0 or more) with a file name get a path: the
    // absolute path when the file exists, otherwise Info as stored.
    if (node.Level == 0 && node.DBIndex >= 0 && !node.Info.isEmpty()) {
        const QFileInfo file(node.Info);
        return file.exists() ? file.absoluteFilePath() : node.Info;
    }
    return ExplorerNodeText(node);
}

QList<int> FindExplorerNode(const TExplorerTree &tree, const QString &name, db::TObjectType type)
{
    QList<int> path;
    if (!findIn(tree, name, type, path))
        path.clear();
    return path;
}

QString ExplorerNodeText(const TExplorerNode &node)
{
    // Info is tested after trimming control characters, but the untrimmed Info is what gets shown;
    // for example, name t with Info "5" gives "t (5)".
    if (db::TrimControl(node.Info).isEmpty())
        return node.Name;
    return node.Name + QStringLiteral(" (") + node.Info + QLatin1Char(')');
}

} // namespace dorvel::workspace
