// How the main window finds and numbers its child windows, apart from the windows themselves.
#pragma once

#include <QList>
#include <QString>

namespace dorvel::workspace {

// A child as the finder sees it: its kind (class name) and its caption.
struct TChildEntry {
    QString kind;
    QString caption;
};

// The index of the first child (in the order given, the active one first) of that kind whose
// caption equals caption ignoring case; with a blank caption the first child of that kind.
// -1 when there is none.
int FindChildIndex(const QList<TChildEntry> &children, const QString &kind, const QString &caption);

// A child window that shows an object of one database (the table, view and trigger windows).
// It knows its database by alias: an index in the database list moves when a database before it
// is detached, so after every rebuild of the list the main window looks the alias up again and
// gives the window its new index, or closes the window when its database is gone.
class TDatabaseChild {
public:
    virtual ~TDatabaseChild() = default;

    // The database's index in the data module's list, current as of the last rebuild.
    int Database() const { return FDatabase; }
    const QString &DatabaseAlias() const { return FDatabaseAlias; }
    void SetDatabase(int index, const QString &alias)
    {
        FDatabase = index;
        FDatabaseAlias = alias;
    }

private:
    int FDatabase = -1;
    QString FDatabaseAlias;
};

// The caption of an object's window: "alias.name".
QString ObjectWindowCaption(const QString &alias, const QString &name);

// "SQL Editor #n".
QString SQLEditorCaption(int number);

// The number for a new SQL editor: the smallest k in 1..editorCount that no open editor has;
// otherwise editorCount + 1 (the caller raises its count). Open editors are known by their
// numbers, not their captions: a caption that shows a status ("SQL Editor #1 - [Done: ...]")
// still belongs to editor 1, and two editors with one number would share one script file.
int NextSQLEditorNumber(const QList<int> &openNumbers, int editorCount);

} // namespace dorvel::workspace
