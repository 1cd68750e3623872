// The SQL editor settings shared by all windows, and their place in the settings file.
#pragma once

#include <QString>

#include <cstdint>

namespace dorvel::workspace {

class TSettingsIni;

struct TSQLSettings {
    std::int32_t FormatType = 0; // 0 results as a table, 1 results in column layout
    bool ClearBuffer = true;     // empty the result buffer when an execution starts
    bool StopOnError = false;    // stop a script at its first failing statement
    bool OpenSQLE = true;        // open an SQL editor after a database has been opened
    bool CollapseResults = false;
    bool AutoCloseFRD = true;    // close the find and replace dialogs before searching
    bool operator==(const TSQLSettings &) const = default;
};

// The one instance that the windows share.
extern TSQLSettings SQLSettings;

inline constexpr const char *SettingsSection = "Settings";
inline constexpr const char *SettingsFileName = "Dorvel.ini";

// Reads each setting from the "Settings" section, the default where a key is missing.
// "FormatType" is stored as a Boolean: true means column layout.
void RestoreSQLSettings(const TSettingsIni &ini, TSQLSettings &settings);
// Writes each setting to "Settings" as 1 or 0; other keys and sections stay as they are.
// Only changes the storage: UpdateFile writes the file.
void SaveSQLSettings(TSettingsIni &ini, const TSQLSettings &settings);

} // namespace dorvel::workspace
