// Window layouts and named control values kept in the settings file. A window registers the
// values it wants remembered with their defaults; the manager reads and writes them, and the
// window's position, size and state, in a section of its own.
#pragma once

#include <QMap>
#include <QRect>
#include <QString>
#include <QVariant>

#include <memory>

namespace dorvel::workspace {
class TSettingsIni;
}

namespace dorvel::ui {

// The settings file under the layouts: one TSettingsIni shared by every layout manager.
class TLayoutManagerINIStorage {
public:
    explicit TLayoutManagerINIStorage(const QString &fileName);
    ~TLayoutManagerINIStorage();
    TLayoutManagerINIStorage(const TLayoutManagerINIStorage &) = delete;
    TLayoutManagerINIStorage &operator=(const TLayoutManagerINIStorage &) = delete;

    workspace::TSettingsIni &Ini() { return *FIni; }
    const workspace::TSettingsIni &Ini() const { return *FIni; }
    // Writes the file when something changed; false when that failed.
    bool Flush();

private:
    std::unique_ptr<workspace::TSettingsIni> FIni;
};

// Where and how a window was: its normal rectangle and its state.
struct TWindowPlacement {
    enum State : int { Normal = 0, Minimized = 1, Maximized = 2 };
    QRect Rect;
    int WindowState = Normal;
    bool operator==(const TWindowPlacement &) const = default;
};

class TLayoutManager {
public:
    // section names the window in the settings file ("Layout.<section>").
    TLayoutManager(TLayoutManagerINIStorage &storage, const QString &section);

    QString Section() const { return QStringLiteral("Layout.") + FSection; }
    TLayoutManagerINIStorage &Storage() { return FStorage; }

    // A named value with its default; its value is the default until Restore reads it.
    void RegisterValue(const QString &name, int defaultValue);
    int Value(const QString &name) const;
    void SetValue(const QString &name, int value);

    // The stored placement; false when none is stored (or it is unusable).
    bool ReadPlacement(TWindowPlacement &placement) const;
    void WritePlacement(const TWindowPlacement &placement);

    // Reads every registered value (the default when missing) / writes them all.
    void RestoreValues();
    void SaveValues();

private:
    TLayoutManagerINIStorage &FStorage;
    QString FSection;
    QMap<QString, int> FDefaults;
    QMap<QString, int> FValues;
};

} // namespace dorvel::ui
