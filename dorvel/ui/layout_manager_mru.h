// The recently used files: at most a given number of paths, oldest first, kept in the settings
// file's section "MRU" ("Count", then "000", "001", ...).
#pragma once

#include <QString>
#include <QStringList>

namespace dorvel::workspace {
class TSettingsIni;
}

namespace dorvel::ui {

class TLayoutManagerMRU {
public:
    static constexpr const char *Section = "MRU";

    explicit TLayoutManagerMRU(int maxCount = 15) : FMaxCount(maxCount > 0 ? maxCount : 1) {}

    const QStringList &Items() const { return FItems; }
    int MaxCount() const { return FMaxCount; }

    // A path already listed (ignoring case) neither moves nor repeats; otherwise the oldest
    // entries make room and the path becomes the newest. True when the list changed.
    bool Add(const QString &path);
    void Clear() { FItems.clear(); }

    // Reads the section; entries beyond the limit, empty ones and repeats are dropped.
    void Load(const workspace::TSettingsIni &ini);
    // Rewrites the section whole; an empty list leaves it out.
    void Save(workspace::TSettingsIni &ini) const;

private:
    int FMaxCount;
    QStringList FItems;
};

} // namespace dorvel::ui
