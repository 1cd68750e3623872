// The recently used files list.
#include "layout_manager_mru.h"

#include "settings_ini.h"

namespace dorvel::ui {

bool TLayoutManagerMRU::Add(const QString &path)
{
    // The comparison ignores case, so "C:\a.sql" and "c:\A.SQL" count as one entry.
    if (path.isEmpty() || FItems.contains(path, Qt::CaseInsensitive))
        return false;
    // With the default limit of 15 and 15 entries listed, the first (oldest) entry is removed
    // before the new path is appended.
    while (FItems.size() >= FMaxCount)
        FItems.removeFirst();
    FItems.append(path);
    return true;
}

void TLayoutManagerMRU::Load(const workspace::TSettingsIni &ini)
{
    FItems.clear();
    const QString section = QLatin1String(Section);
    const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
    // The 1000 cap bounds a damaged Count. Keys are zero-padded to three digits: 0 becomes "000"
    // and 12 becomes "012". Add drops empty paths and repeats, and trims from the front, so a file
    // with more entries than the limit keeps its last ones.
    for (int i = 0; i < count && i < 1000; ++i) {
        const QString path = ini.ReadString(section, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QString());
        Add(path);
    }
}

void TLayoutManagerMRU::Save(workspace::TSettingsIni &ini) const
{
    const QString section = QLatin1String(Section);
    // The section is erased first, so keys left over from a longer earlier list do not remain.
    ini.EraseSection(section);
    if (FItems.isEmpty())
        return;
    ini.WriteInteger(section, QStringLiteral("Count"), int(FItems.size()));
    for (int i = 0; i < FItems.size(); ++i)
        ini.WriteString(section, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), FItems.at(i));
}

} // namespace dorvel::ui
