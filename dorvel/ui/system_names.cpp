// Computer and user names from the system.
#include "system_names.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace dorvel::ui {

QString HostName()
{
    // The zeroed buffer and a length one short of its size keep a terminating null even if
    // gethostname truncates the name without one.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

QString UserName()
{
    // When the passwd entry or its name is missing, the USER environment variable is used instead.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString UserPanelText(const QString &hostName, const QString &userName)
{
    // The check is period > 0, so a name that starts with a dot is kept whole. For example,
    // "pc.local.lan" becomes "pc".
    const qsizetype period = hostName.indexOf(QLatin1Char('.'));
    const QString host = period > 0 ? hostName.left(period) : hostName;
    // With no host name, the "@" is left out as well.
    return host.isEmpty() ? QStringLiteral("User: %1  ").arg(userName)
                          : QStringLiteral("User: %1@%2  ").arg(userName, host);
}

} // namespace dorvel::ui
