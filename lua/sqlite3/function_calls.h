// The SQLite entry points of Lua user functions and aggregates (function_context.cpp).
#pragma once

#include <sqlite3.h>

namespace lsqlite3 {

void scalarFunction(sqlite3_context* sqlite, int argc, sqlite3_value** argv);
void aggregateStep(sqlite3_context* sqlite, int argc, sqlite3_value** argv);
void aggregateFinal(sqlite3_context* sqlite);

}  // namespace lsqlite3
