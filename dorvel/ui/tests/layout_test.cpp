// The layout storage and the recently used files over Dorvel.ini.
#include "layout_manager.h"
#include "layout_manager_mru.h"
#include "lm_form.h"
#include "settings_ini.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace dorvel::ui {
namespace {

// Each test gets its own temporary folder, so Dorvel.ini starts out absent.
class LayoutTest : public ::testing::Test {
protected:
    QString iniPath() const { return folder.filePath(QStringLiteral("Dorvel.ini")); }
    QByteArray fileContent() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir folder;
};

TEST_F(LayoutTest, PlacementAndValuesSurviveTheFileAndKeepOtherSections)
{
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A comment line and a foreign section that must survive the manager's writes byte for
        // byte.
        file.write("; kept as written\n[Settings]\nStopOnError=1\n");
    }
    {
        // This scope ends the storage and manager, so the second half reads only what reached the
        // disk.
        TLayoutManagerINIStorage storage(iniPath());
        TLayoutManager manager(storage, QStringLiteral("wnd_dorv_Main"));
        manager.RegisterValue(QStringLiteral("ExplorerWidth"), 262);
        // With nothing stored yet, restoring leaves the registered default of 262.
        manager.RestoreValues();
        EXPECT_EQ(manager.Value(QStringLiteral("ExplorerWidth")), 262);
        manager.SetValue(QStringLiteral("ExplorerWidth"), 300);
        manager.WritePlacement({QRect(10, 20, 800, 600), TWindowPlacement::Maximized});
        manager.SaveValues();
        // Flush writes the file. The check that follows shows the foreign lines are still at its
        // start.
        ASSERT_TRUE(storage.Flush());
    }
    EXPECT_TRUE(fileContent().startsWith("; kept as written\n[Settings]\nStopOnError=1\n"));

    TLayoutManagerINIStorage storage(iniPath());
    TLayoutManager manager(storage, QStringLiteral("wnd_dorv_Main"));
    manager.RegisterValue(QStringLiteral("ExplorerWidth"), 262);
    manager.RestoreValues();
    // A fresh storage reads 300 back from the file instead of the default.
    EXPECT_EQ(manager.Value(QStringLiteral("ExplorerWidth")), 300);
    TWindowPlacement placement;
    ASSERT_TRUE(manager.ReadPlacement(placement));
    EXPECT_EQ(placement, (TWindowPlacement{QRect(10, 20, 800, 600), TWindowPlacement::Maximized}));
}

TEST_F(LayoutTest, DamagedOrMissingPlacementIsNotUsed)
{
    struct Case {
        const char *content;
        bool usable;
    };
    // An empty file, a missing size, a zero width and a non-numeric width are all unusable. A
    // valid size with the unknown State 7 is usable and comes back as Normal.
    const Case cases[] = {
        {"", false},
        {"[Layout.w]\nLeft=1\nTop=2\n", false},
        {"[Layout.w]\nWidth=0\nHeight=100\n", false},
        {"[Layout.w]\nWidth=abc\nHeight=100\n", false},
        {"[Layout.w]\nWidth=400\nHeight=300\nState=7\n", true},
    };
    for (const Case &c : cases) {
        QFile file(iniPath());
        // Truncate makes each case's content replace the one before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        TLayoutManagerINIStorage storage(iniPath());
        TLayoutManager manager(storage, QStringLiteral("w"));
        TWindowPlacement placement;
        EXPECT_EQ(manager.ReadPlacement(placement), c.usable) << c.content;
        if (c.usable) {
            EXPECT_EQ(placement.WindowState, TWindowPlacement::Normal) << "an unknown state is normal";
        }
    }
}

TEST_F(LayoutTest, ChildPlacementIsBroughtInsideItsArea)
{
    struct Case {
        QRect stored;
        QSize area;
        QSize minimum;
        QRect fitted;
    };
    const QSize area(700, 450);
    // Worked cases: 600 + 300 > 700 moves x to 400, and 400 + 200 > 450 moves y to 250. A minimum
    // width of 240 at x 500 reaches 740, so x becomes 460. A minimum larger than the area is cut
    // to the area. An empty area leaves the rectangle as stored.
    const Case cases[] = {
        {QRect(10, 10, 300, 200), area, QSize(), QRect(10, 10, 300, 200)},       // fits as it is
        {QRect(0, 0, 760, 500), area, QSize(), QRect(0, 0, 700, 450)},          // larger than the area
        {QRect(600, 400, 300, 200), area, QSize(), QRect(400, 250, 300, 200)},  // hangs out right and below
        {QRect(-50, -20, 300, 200), area, QSize(), QRect(0, 0, 300, 200)},      // above and left of it
        {QRect(500, 0, 100, 50), area, QSize(240, 150), QRect(460, 0, 240, 150)},  // below its minimum
        {QRect(0, 0, 900, 900), area, QSize(800, 800), QRect(0, 0, 700, 450)},  // the area wins
        {QRect(30, 40, 900, 900), QSize(), QSize(), QRect(30, 40, 900, 900)},   // no area yet
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLMForm::FitIntoArea(c.stored, c.area, c.minimum), c.fitted)
            << c.stored.x() << "," << c.stored.y() << " " << c.stored.width() << "x" << c.stored.height();
}

TEST_F(LayoutTest, RecentFilesKeepFifteenOldestFirstWithoutRepeats)
{
    // Sixteen adds drop the oldest entry, f1. The list runs oldest first, from f2 to f16.
    TLayoutManagerMRU mru;
    for (int i = 1; i <= 16; ++i)
        EXPECT_TRUE(mru.Add(QStringLiteral("/data/f%1.db").arg(i)));
    ASSERT_EQ(mru.Items().size(), 15);
    EXPECT_EQ(mru.Items().first(), QStringLiteral("/data/f2.db"));
    EXPECT_EQ(mru.Items().last(), QStringLiteral("/data/f16.db"));

    // Paths compare without regard to case. f5 stays fourth, after f2, f3 and f4, and keeps its
    // stored spelling.
    EXPECT_FALSE(mru.Add(QStringLiteral("/DATA/F5.DB"))) << "a listed path, other case, neither moves nor repeats";
    EXPECT_EQ(mru.Items().at(3), QStringLiteral("/data/f5.db"));
}

TEST_F(LayoutTest, RecentFilesSectionIsRewrittenWholeAndLeftOutWhenEmpty)
{
    workspace::TSettingsIni ini(iniPath());
    // A stale key written first shows that Save rewrites the whole section rather than merging
    // into it.
    ini.WriteString(QStringLiteral("MRU"), QStringLiteral("Stale"), QStringLiteral("x"));
    TLayoutManagerMRU mru;
    mru.Add(QStringLiteral("/a.db"));
    mru.Add(QStringLiteral("/b.sqlite"));
    mru.Save(ini);
    // Only Count and the zero-padded three-digit indexes remain.
    EXPECT_EQ(ini.Keys(QStringLiteral("MRU")), (QStringList{QStringLiteral("Count"), QStringLiteral("000"), QStringLiteral("001")}));
    // UpdateFile writes to disk, and the second object reads it back from there.
    ASSERT_TRUE(ini.UpdateFile());

    workspace::TSettingsIni reread(iniPath());
    TLayoutManagerMRU loaded;
    loaded.Load(reread);
    EXPECT_EQ(loaded.Items(), mru.Items());

    // Saving an empty list removes the section altogether.
    loaded.Clear();
    loaded.Save(reread);
    EXPECT_FALSE(reread.SectionExists(QStringLiteral("MRU")));
}

} // namespace
} // namespace dorvel::ui
