// The words the script editor completes: SQL keywords, the engine's functions and the names of
// the open connection (databases, tables, views, their columns), and what to offer at the
// caret: after "name." the columns of the table that name stands for (a table or an alias given
// in the script), else the words that begin with the word being typed.
#pragma once

#include "dm_dorv_main.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace dorvel::workspace {

class TSQLCompletion {
public:
    // The words are offered once this many characters of a word are typed (or on request).
    static constexpr int Threshold = 2;

    static const QStringList &Keywords();
    static const QStringList &Functions();

    // Reads the names of the open connection again; without a connection only keywords and
    // functions remain.
    void Refresh(const db::Tdm_dorv_Main &dataModule);

    // Keywords, functions and names, each once, sorted ignoring case.
    const QStringList &Words() const { return FWords; }
    // The columns of a table or view (name compared ignoring case); empty when unknown.
    QStringList Columns(const QString &table) const;

    // What to offer for the script with the caret at position caret (in characters): after
    // "name." the columns of the table name stands for, or the tables of the database it names;
    // else the words beginning with the word before the caret, when that word has Threshold
    // characters or forced is set.
    QStringList Candidates(const QString &script, int caret, bool forced) const;
    // The word before the caret (letters, digits, "_" and "$").
    static QString WordBefore(const QString &script, int caret);
    // The table an alias stands for in the script ("from Track t", "join Album as a"); the alias
    // itself when it is a table's name; empty when neither.
    QString TableOfAlias(const QString &script, const QString &alias) const;

private:
    QStringList FWords;
    QHash<QString, QStringList> FColumns;         // lower-case table name -> columns
    QHash<QString, QString> FTableNames;          // lower-case table name -> name as written
    QHash<QString, QStringList> FDatabaseObjects; // lower-case alias -> tables and views
};

} // namespace dorvel::workspace
