// The shared sample database for Dorvel's tests: copied into the test's own folder before
// anything may write to it (the original lies in a read-only folder in CI).
#pragma once

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace dorvel::test {

// Copies the sample database (DORVEL_CHINOOK_DB, set by the test's CMake) to target, writable
// by its owner; the target's name.
inline QString copySampleDatabase(const QString &target)
{
    const QString source = QStringLiteral(DORVEL_CHINOOK_DB);
    EXPECT_TRUE(QFile::exists(source)) << "sample database not found: set DORVEL_CHINOOK_DB";
    EXPECT_TRUE(QFile::copy(source, target));
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

}  // namespace dorvel::test
