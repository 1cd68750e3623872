// Names of the computer and the user, as the status bar shows them.
#pragma once

#include <QString>

namespace dorvel::ui {

QString HostName();
QString UserName();

// "User: <user>@<host>  ", the way Linux names an account on a computer: the account name as
// it is, then the host name without its domain part and in its own case.
QString UserPanelText(const QString &hostName, const QString &userName);

} // namespace dorvel::ui
