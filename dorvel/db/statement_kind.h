// Classification of one SQL statement for the editor: how it is run and how it is reported.
#pragma once

#include <QString>

namespace dorvel::db {

enum TStatementKind : int {
    skUnknown = 0, // "?", not produced by the classifier
    skSelect = 1,
    skDelete = 2,
    skInsert = 3,
    skUpdate = 4,
    skDDL = 5,
    skAction = 6,
    skAttach = 7,
    skDetach = 8,
    skComment = 9,
};

// "Select", "Delete", ... ; "?" for skUnknown and anything out of range.
QString StatementKindName(TStatementKind kind);

// Looks only at how the trimmed, upper-cased text begins (and, for SELECT, whether INTO occurs
// anywhere in it).
TStatementKind GetStatementKind(const QString &text);

} // namespace dorvel::db
