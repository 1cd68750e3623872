// Names of the computer and the user, as the status bar shows them.
#pragma once

#include <QString>

namespace dorvel::ui {

QString HostName();
QString UserName();

// "User: <domain>\<user>  " when the host name carries a domain (the part after its first
// period), else "User: <HOST NAME>\<user>  " with the host name in upper case.
QString UserPanelText(const QString &hostName, const QString &userName);

} // namespace dorvel::ui
