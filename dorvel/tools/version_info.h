// The program's version strings, compiled in from the build's project version.
#pragma once

#include <QString>

namespace dorvel::tools {

struct TVersionInfo {
    QString ProductName;
    QString FileVersion;
    QString FileDescription;
    QString Comments;
    bool Debug = false;
};

TVersionInfo ProgramVersion();

// "Version <file version>", with " DEBUG" for a debug build.
QString VersionLine(const TVersionInfo &info);
// The comments, or the file description when there are none.
QString DescriptionLine(const TVersionInfo &info);

} // namespace dorvel::tools
