// What the program checks about a database file before it opens one, and how New... replaces
// an existing file with an empty database.
#pragma once

#include <QString>

namespace dorvel::workspace {

// Empty when fileName names an existing file that can be opened as a database; otherwise the
// message that says why not. Opening never creates a file: only New... (and the batch mode's
// --create) asks for that, because the engine would otherwise make an empty file of a typo.
QString MissingDatabaseText(const QString &fileName);

// Empty when an existing file reads as a database on a connection of its own (nothing is
// written); otherwise "Cannot open the database <file>: <reason>". Checked before the open
// database is closed for another, so that a file that fails leaves the open one open.
QString UnreadableDatabaseText(const QString &fileName);

// Replaces an existing file by a new empty database: the empty file is written beside it and
// renamed over it, so the old content stays whole until the new file takes its place. The old
// database's journal and WAL files go too, so that nothing of it is rolled into the new one.
// Nothing is done to a file that does not exist. False (and error set) when it fails.
bool ReplaceWithEmptyDatabase(const QString &fileName, QString &error);

// The sample database offered on a first start: the example's invoice database, copied once
// into the data folder as "Sample.db" so that the installed original is never changed. The
// original is looked for beside the program: <prefix>/share/tessel/examples/app of an install,
// or <build>/examples/app of a build tree. The copy's path, or empty when there is none.
QString SampleDatabaseCopy(const QString &programFolder, const QString &dataFolder);

} // namespace dorvel::workspace
