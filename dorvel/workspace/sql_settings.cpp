// Reading and writing the SQL editor settings.
#include "sql_settings.h"

#include "settings_ini.h"

namespace dorvel::workspace {

TSQLSettings SQLSettings;

namespace {

const QString section = QLatin1String(SettingsSection);

} // namespace

void RestoreSQLSettings(const TSettingsIni &ini, TSQLSettings &settings)
{
    // Each fallback comes from a freshly constructed TSQLSettings, so a missing key gets the
    // struct's declared default, not the value settings held before the call.
    const TSQLSettings defaults;
    settings.StopOnError = ini.ReadBool(section, QStringLiteral("StopOnError"), defaults.StopOnError);
    settings.ClearBuffer = ini.ReadBool(section, QStringLiteral("ClearBuffer"), defaults.ClearBuffer);
    // The default 0 becomes false as the fallback, and reading false gives back 0.
    settings.FormatType = ini.ReadBool(section, QStringLiteral("FormatType"), defaults.FormatType == 1) ? 1 : 0;
    settings.OpenSQLE = ini.ReadBool(section, QStringLiteral("OpenSQLE"), defaults.OpenSQLE);
    settings.CollapseResults = ini.ReadBool(section, QStringLiteral("CollapseResults"), defaults.CollapseResults);
    settings.AutoCloseFRD = ini.ReadBool(section, QStringLiteral("AutoCloseFRD"), defaults.AutoCloseFRD);
}

void SaveSQLSettings(TSettingsIni &ini, const TSQLSettings &settings)
{
    ini.WriteBool(section, QStringLiteral("StopOnError"), settings.StopOnError);
    ini.WriteBool(section, QStringLiteral("ClearBuffer"), settings.ClearBuffer);
    // Any FormatType other than 1, such as 2, is written as false and so reads back as 0 (table
    // layout).
    ini.WriteBool(section, QStringLiteral("FormatType"), settings.FormatType == 1);
    ini.WriteBool(section, QStringLiteral("OpenSQLE"), settings.OpenSQLE);
    ini.WriteBool(section, QStringLiteral("CollapseResults"), settings.CollapseResults);
    ini.WriteBool(section, QStringLiteral("AutoCloseFRD"), settings.AutoCloseFRD);
}

} // namespace dorvel::workspace
