// Layout values and placements in the settings file.
#include "layout_manager.h"

#include "settings_ini.h"

namespace dorvel::ui {

// The storage owns the TSettingsIni, and each TLayoutManager only holds a reference to this
// storage. The storage must therefore outlive every manager built on it.
TLayoutManagerINIStorage::TLayoutManagerINIStorage(const QString &fileName)
    : FIni(std::make_unique<workspace::TSettingsIni>(fileName))
{
}

TLayoutManagerINIStorage::~TLayoutManagerINIStorage() = default;

// Passes on UpdateFile's result unchanged.
bool TLayoutManagerINIStorage::Flush()
{
    return FIni->UpdateFile();
}

TLayoutManager::TLayoutManager(TLayoutManagerINIStorage &storage, const QString &section)
    : FStorage(storage), FSection(section)
{
}

// Both maps are set, so registering a name again resets its current value to the new default. Only
// names in FDefaults are read back by RestoreValues.
void TLayoutManager::RegisterValue(const QString &name, int defaultValue)
{
    FDefaults.insert(name, defaultValue);
    FValues.insert(name, defaultValue);
}

int TLayoutManager::Value(const QString &name) const
{
    // A name set but never registered still returns its set value; a name in neither map returns
    // 0.
    return FValues.value(name, FDefaults.value(name, 0));
}

void TLayoutManager::SetValue(const QString &name, int value)
{
    // An unregistered name is still written by SaveValues, which walks FValues, but RestoreValues
    // never reads it back.
    FValues.insert(name, value);
}

bool TLayoutManager::ReadPlacement(TWindowPlacement &placement) const
{
    const auto &ini = FStorage.Ini();
    const QString section = Section();
    // Width and Height must both be present; Left and Top may be missing and then default to 0.
    if (!ini.ValueExists(section, QStringLiteral("Width")) || !ini.ValueExists(section, QStringLiteral("Height")))
        return false;
    const int left = ini.ReadInteger(section, QStringLiteral("Left"), 0);
    const int top = ini.ReadInteger(section, QStringLiteral("Top"), 0);
    const int width = ini.ReadInteger(section, QStringLiteral("Width"), 0);
    const int height = ini.ReadInteger(section, QStringLiteral("Height"), 0);
    // A size that no window can have is a damaged entry: the window keeps its own size.
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000)
        return false;
    const int state = ini.ReadInteger(section, QStringLiteral("State"), TWindowPlacement::Normal);
    placement.Rect = QRect(left, top, width, height);
    // A state outside 0 to 2, for example 7, is read as Normal.
    placement.WindowState = (state >= TWindowPlacement::Normal && state <= TWindowPlacement::Maximized)
                                ? state
                                : int(TWindowPlacement::Normal);
    return true;
}

void TLayoutManager::WritePlacement(const TWindowPlacement &placement)
{
    auto &ini = FStorage.Ini();
    const QString section = Section();
    ini.WriteInteger(section, QStringLiteral("Left"), placement.Rect.left());
    ini.WriteInteger(section, QStringLiteral("Top"), placement.Rect.top());
    ini.WriteInteger(section, QStringLiteral("Width"), placement.Rect.width());
    ini.WriteInteger(section, QStringLiteral("Height"), placement.Rect.height());
    ini.WriteInteger(section, QStringLiteral("State"), placement.WindowState);
}

void TLayoutManager::RestoreValues()
{
    const auto &ini = FStorage.Ini();
    // A key missing from the file yields the registered default, so values never stored come back
    // as their defaults.
    for (auto it = FDefaults.cbegin(); it != FDefaults.cend(); ++it)
        FValues.insert(it.key(), ini.ReadInteger(Section(), it.key(), it.value()));
}

void TLayoutManager::SaveValues()
{
    auto &ini = FStorage.Ini();
    for (auto it = FValues.cbegin(); it != FValues.cend(); ++it)
        ini.WriteInteger(Section(), it.key(), it.value());
}

} // namespace dorvel::ui
