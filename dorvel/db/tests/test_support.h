// Shared helpers of the data layer tests: a private temporary folder and fixture databases.
#pragma once

#include "dm_dorv_main.h"
#include "sql_variant.h"
#include "sqlite_library.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <ostream>

// Readable failure messages for Qt texts and the data layer's values.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::db {
inline void PrintTo(const SqlVariant &value, std::ostream *out)
{
    static const char *const kinds[] = {"null", "integer", "float", "text", "array"};
    *out << kinds[int(value.kind())] << "(" << value.toText().toStdString() << ")";
}
inline void PrintTo(const NameValueItem &item, std::ostream *out)
{
    *out << item.text().toStdString();
}
} // namespace dorvel::db

namespace dorvel::db::test {

// A test with the system engine bound and a temporary folder of its own below $TMPDIR.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &name) const { return folder.filePath(name); }
    // A writable copy of the chinook sample database in the test's folder.
    QString copyChinook(const QString &name = QStringLiteral("chinook.sqlite")) const;
    // Creates (or opens) a database file and runs sql on it; fails the test on an engine error.
    void makeDatabase(const QString &fileName, const QString &sql) const;
    // Opens a connection kept until the end of the test.
    sqlite3 *open(const QString &fileName);

    QTemporaryDir folder;
    sqlite3 *db = nullptr;
};

} // namespace dorvel::db::test
