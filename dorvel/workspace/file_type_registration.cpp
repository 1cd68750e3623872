// File type registration in the user's XDG files.
#include "file_type_registration.h"

#include "atomic_file.h"
#include "settings_ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace dorvel::workspace {

namespace {

constexpr const char *DefaultsSection = "Default Applications";
constexpr const char *EntrySection = "Desktop Entry";
// Where the desktop entry remembers the default it replaced ("" when there was none).
constexpr const char *PreviousDefaultKey = "X-Ostrel-Previous-Default";

QString envFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// A desktop entry's Exec value for a program: quoted as the desktop entry format asks.
QString execLine(const QString &program)
{
    QString quoted = program;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return QStringLiteral("\"%1\" %f").arg(quoted);
}

// The program of an Exec value: the first argument, quotes and escapes removed.
QString execProgram(const QString &exec)
{
    QString program;
    const QString text = exec.trimmed();
    if (text.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                program += text.at(++i);
                continue;
            }
            if (c == QLatin1Char('"'))
                break;
            program += c;
        }
        return program;
    }
    return text.section(QLatin1Char(' '), 0, 0);
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

TFileTypeRegistration::TFileTypeRegistration(const QString &programPath, const QString &dataHome, const QString &configHome)
    : FProgramPath(programPath), FDataHome(dataHome), FConfigHome(configHome)
{
}

TFileTypeRegistration TFileTypeRegistration::ForCurrentUser(const QString &programPath)
{
    const QString home = QDir::homePath();
    return TFileTypeRegistration(programPath, envFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share")),
                                 envFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config")));
}

QString TFileTypeRegistration::normalized(const QString &extension)
{
    QString plain = extension;
    plain.remove(QLatin1Char('.'));
    return plain.toLower();
}

QString TFileTypeRegistration::DesktopFilePath() const
{
    return FDataHome + QStringLiteral("/applications/") + QLatin1String(DesktopFileName);
}

QString TFileTypeRegistration::PackagePath(const QString &extension) const
{
    return FDataHome + QStringLiteral("/mime/packages/ostrel-dorvel-%1.xml").arg(normalized(extension));
}

QString TFileTypeRegistration::MimeAppsPath() const
{
    return FConfigHome + QStringLiteral("/mimeapps.list");
}

bool TFileTypeRegistration::IsRegistered() const
{
    const TSettingsIni entry(DesktopFilePath());
    const QString program = execProgram(entry.ReadString(QLatin1String(EntrySection), QStringLiteral("Exec"), QString()));
    if (program.isEmpty())
        return false;
    return QFileInfo(program).absoluteFilePath() == QFileInfo(FProgramPath).absoluteFilePath();
}

bool TFileTypeRegistration::Register(const QString &extension)
{
    const QString ext = normalized(extension);
    if (ext.isEmpty())
        return false;
    const QString package = QStringLiteral(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                "  <mime-type type=\"%1\">\n"
                                "    <comment>SQLite database</comment>\n"
                                "    <glob pattern=\"*.%2\"/>\n"
                                "  </mime-type>\n"
                                "</mime-info>\n")
                                .arg(QLatin1String(MimeType), xmlEscaped(ext));
    bool ok = WriteFileAtomically(PackagePath(ext), package.toUtf8());

    TSettingsIni mimeApps(MimeAppsPath());
    const QString type = QLatin1String(MimeType);
    const QString section = QLatin1String(DefaultsSection);
    const QString current = mimeApps.ReadString(section, type, QString());

    TSettingsIni entry(DesktopFilePath());
    const QString entrySection = QLatin1String(EntrySection);
    // The default replaced is kept once, from the first registration, so unregistering gives
    // back what the user had.
    QString previous = entry.ReadString(entrySection, QLatin1String(PreviousDefaultKey), QString());
    const bool hadEntry = entry.SectionExists(entrySection);
    if (!hadEntry)
        previous = current == QLatin1String(DesktopFileName) ? QString() : current;
    entry.EraseSection(entrySection);
    entry.WriteString(entrySection, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.WriteString(entrySection, QStringLiteral("Name"), QStringLiteral("Ostrel Dorvel"));
    entry.WriteString(entrySection, QStringLiteral("Comment"), QStringLiteral("SQLite database"));
    entry.WriteString(entrySection, QStringLiteral("Exec"), execLine(FProgramPath));
    entry.WriteString(entrySection, QStringLiteral("Icon"), QStringLiteral("ostrel-dorvel"));
    entry.WriteString(entrySection, QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.WriteString(entrySection, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    entry.WriteString(entrySection, QStringLiteral("MimeType"), type + QLatin1Char(';'));
    entry.WriteString(entrySection, QLatin1String(PreviousDefaultKey), previous);
    ok = entry.UpdateFile() && ok;

    mimeApps.WriteString(section, type, QLatin1String(DesktopFileName));
    ok = mimeApps.UpdateFile() && ok;
    refreshMimeDatabase();
    return ok;
}

bool TFileTypeRegistration::Unregister(const QString &extension)
{
    (void)extension; // one extension takes the shared binding with it
    bool ok = true;
    QString previous;
    bool hadEntry = false;
    {
        const TSettingsIni entry(DesktopFilePath());
        hadEntry = entry.SectionExists(QLatin1String(EntrySection));
        previous = entry.ReadString(QLatin1String(EntrySection), QLatin1String(PreviousDefaultKey), QString());
    }
    for (const QString &ext : Extensions()) {
        const QString package = PackagePath(ext);
        if (QFileInfo::exists(package) && !QFile::remove(package))
            ok = false;
    }
    if (QFileInfo::exists(DesktopFilePath()) && !QFile::remove(DesktopFilePath()))
        ok = false;
    // The folders registering made are left out again when nothing else is in them.
    QDir data(FDataHome);
    data.rmdir(QStringLiteral("mime/packages"));
    data.rmdir(QStringLiteral("mime"));
    data.rmdir(QStringLiteral("applications"));

    if (QFileInfo::exists(MimeAppsPath())) {
        TSettingsIni mimeApps(MimeAppsPath());
        const QString section = QLatin1String(DefaultsSection);
        const QString type = QLatin1String(MimeType);
        // Only our own default is taken back; one the user chose since then stays.
        if (hadEntry && mimeApps.ReadString(section, type, QString()) == QLatin1String(DesktopFileName)) {
            if (previous.isEmpty())
                mimeApps.DeleteKey(section, type);
            else
                mimeApps.WriteString(section, type, previous);
            if (mimeApps.Keys(section).isEmpty())
                mimeApps.EraseSection(section);
            if (mimeApps.Content().trimmed().isEmpty()) {
                if (!QFile::remove(MimeAppsPath()))
                    ok = false;
            } else {
                ok = mimeApps.UpdateFile() && ok;
            }
        }
    }
    refreshMimeDatabase();
    return ok;
}

void TFileTypeRegistration::refreshMimeDatabase() const
{
    // Best effort, and only where the user already has a MIME cache of their own: building one
    // would leave files behind that unregistering could not tell from the user's.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    const QString mimeFolder = FDataHome + QStringLiteral("/mime");
    if (tool.isEmpty() || !QFileInfo::exists(mimeFolder + QStringLiteral("/mime.cache")))
        return;
    QProcess process;
    process.start(tool, {mimeFolder});
    process.waitForFinished(10000);
}

} // namespace dorvel::workspace
