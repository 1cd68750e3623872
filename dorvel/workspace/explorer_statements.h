// The statements the object explorer writes into an SQL editor for an object.
#pragma once

#include "dm_dorv_main.h"

#include <QString>
#include <QStringList>

namespace dorvel::workspace {

enum class TObjectStatement { Select, Delete, Drop };

// select / delete from / drop of "alias"."name"; a double quote inside a name is doubled.
// columns are the object's column names (select lists them, one per line).
QString ObjectStatement(TObjectStatement statement, db::TObjectType type, const QString &alias,
                        const QString &name, const QStringList &columns);

// Whether the statement suits the object's type (select: tables and views; delete: tables;
// drop: tables, views and triggers).
bool ObjectStatementAllowed(TObjectStatement statement, db::TObjectType type);

} // namespace dorvel::workspace
