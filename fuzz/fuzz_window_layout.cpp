// The window layout records read back from settings files that anyone may have edited:
// Tessel's main window rectangle ("win_rect", "zoomed") and a Dorvel window's placement (its
// "Layout.<name>" section).
// Checks: a rectangle written reads back as written; a Dorvel placement that is accepted has a
// usable size and a known state, and written and read again gives the same placement.
#include "FuzzSupport.h"
#include "WindowPlacement.h"
#include "cIni.h"
#include "layout_manager.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <unistd.h>

#include <vector>

namespace {

// A settings file of this process, rewritten for each input. In memory where the machine
// offers it: the writers sync every file they replace.
const std::string& scratchFile(const char* name) {
    static std::string folder = [] {
        char pattern[] = "/dev/shm/fuzz-layout-XXXXXX";
        if (access("/dev/shm", W_OK) != 0)
            std::memcpy(pattern, "/tmp/fuzz-layout-XXXXXX", sizeof "/tmp/fuzz-layout-XXXXXX");
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    static std::vector<std::string> names;
    for (const std::string& known : names)
        if (known.ends_with(name))
            return known;
    names.push_back(folder + "/" + name);
    return names.back();
}

void writeFile(const std::string& path, std::string_view text) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.data(), static_cast<qint64>(text.size()));
}

void checkTesselWindow(std::string_view rectText, std::string_view zoomedText, const int written[4]) {
    const std::string& path = scratchFile("Tessel.ini");
    std::string text = "[app]\nwin_rect=";
    text.append(rectText);
    text += "\nzoomed=";
    text.append(zoomedText);
    text += '\n';
    writeFile(path, text);
    {
        cIni ini(path);
        WindowPlacement::read(ini, 1280, 900);
    }
    cIni ini(path);
    WindowPlacement::write(ini, false, false, written);
    const WindowPlacement back = WindowPlacement::read(ini, 1280, 900);
    FUZZ_CHECK(back.left == written[0] && back.top == written[1] && back.right == written[2] &&
               back.bottom == written[3] && !back.zoomed);
}

void checkDorvelWindow(std::string_view text) {
    const std::string& path = scratchFile("Dorvel.ini");
    writeFile(path, text);
    dorvel::ui::TLayoutManagerINIStorage storage(QString::fromStdString(path));
    dorvel::ui::TLayoutManager manager(storage, QStringLiteral("Fuzz"));
    dorvel::ui::TWindowPlacement placement;
    if (!manager.ReadPlacement(placement))
        return;
    FUZZ_CHECK(placement.Rect.width() > 0 && placement.Rect.height() > 0);
    FUZZ_CHECK(placement.Rect.width() <= 100000 && placement.Rect.height() <= 100000);
    FUZZ_CHECK(placement.WindowState >= 0 && placement.WindowState <= 2);
    manager.WritePlacement(placement);
    dorvel::ui::TWindowPlacement again;
    FUZZ_CHECK(manager.ReadPlacement(again) && again == placement);
}

int intFrom(FuzzInput& input) {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | input.byte();
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::string_view rectText = input.piece(60);
    const std::string_view zoomedText = input.piece(8);
    int rect[4];
    for (int& value : rect)
        value = intFrom(input);
    const std::string_view dorvelText = input.rest();

    checkTesselWindow(rectText, zoomedText, rect);
    checkDorvelWindow(dorvelText);
    return 0;
}
