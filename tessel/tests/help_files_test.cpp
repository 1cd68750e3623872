// The help that tool.help and the corner menu's "Help" open: the file a script names, the
// application's own help ([app] help of Tessel.ini), else the manual built beside the program.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <string>
#include <vector>

#include "HelpFiles.h"
#include "WindowTestSupport.h"
#include "cIni.h"
#include "cLua.h"

namespace {

// Order of choice: the script's file, then [app] help, then the manual. A relative application
// file is joined to the start directory "/apps/shop". The manual is found from the program
// directory: "/opt/tessel/bin" gives "/opt/tessel/docs/html/index.html".
TEST(HelpFiles, ChoiceOfTheFile) {
    struct Case {
        const char* requested;
        const char* applicationHelp;
        const char* expected;
    };
    const Case cases[] = {
        {"notes.html", "app.html", "notes.html"},                     // the script's file first
        {"Help\\index.html", "", "Help/index.html"},                 // backslashes as in module names
        {"", "help/app.html", "/apps/shop/help/app.html"},           // the application's, from the start directory
        {"", "/srv/help/shop.html", "/srv/help/shop.html"},          // an absolute one as it is
        {"", "", "/opt/tessel/docs/html/index.html"},                // the manual beside the program
    };
    for (const Case& c : cases)
        EXPECT_EQ(helpfiles::chooseHelpFile(c.requested, c.applicationHelp, "/apps/shop", "/opt/tessel/bin"),
                  c.expected)
            << c.requested << " / " << c.applicationHelp;
}

class Help : public ::testing::Test {
protected:
    // Replaces the real opener with one that records each path and reports success, so no viewer
    // is started. The window fixture is started with a script that returns an empty table.
    void SetUp() override {
        helpfiles::setHelpOpener([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        ASSERT_TRUE(f.start("return {}"));
    }
    // An empty function puts the default opener back for later tests.
    void TearDown() override { helpfiles::setHelpOpener({}); }

    void setApplicationHelp(const char* file) {
        appIni().setSection("app");
        appIni().write("help", file);
    }
    // Matches the menu text with its "&" mnemonic and triggers the first such action found.
    void clickCornerHelp() {
        for (QAction* action : f.window->findChildren<QAction*>())
            if (action->text() == QStringLiteral("&Help")) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no Help in the corner menu";
    }

    std::vector<std::string> opened;
    WindowFixture f;
};

TEST_F(Help, ScriptAndCornerMenuOpenTheApplicationHelp) {
    std::filesystem::create_directories(f.dir / "help");
    writeFile(f.dir / "help/shop.html", "<p>Shop</p>");
    writeFile(f.dir / "given.html", "<p>Given</p>");
    setApplicationHelp("help/shop.html");
    // Four calls: no file, an empty file, an existing named file, and a named file that does not
    // exist. Only the last returns false.
    ASSERT_TRUE(f.run("withoutFile = tool.help('Shop') emptyFile = tool.help('Shop', '')\n"
                      "named = tool.help('Shop', 'given.html') missing = tool.help('Shop', 'none.html')"));
    EXPECT_EQ(f.global("withoutFile"), "true");
    EXPECT_EQ(f.global("emptyFile"), "true");
    EXPECT_EQ(f.global("named"), "true");
    EXPECT_EQ(f.global("missing"), "false");
    clickCornerHelp();
    const std::string shop = f.dir / "help/shop.html";
    // The missing file never reaches the opener. The fourth entry comes from the corner menu,
    // which falls back to the application's help like a call without a file.
    EXPECT_EQ(opened, (std::vector<std::string>{shop, shop, f.dir / "given.html", shop}));
    EXPECT_TRUE(f.boxes.errors.empty());
}

TEST_F(Help, MissingHelpOpensNothingAndTheMenuSaysSo) {
    setApplicationHelp("help/none.html");
    ASSERT_TRUE(f.run("result = tool.help('Shop')"));
    EXPECT_EQ(f.global("result"), "false");
    clickCornerHelp();
    EXPECT_TRUE(opened.empty());
    // A missing application help is reported differently by the two paths: the script only gets
    // false, while the menu shows one error naming the resolved path.
    EXPECT_EQ(f.boxes.errors, std::vector<std::string>{"Help not found: " + (f.dir / "help/none.html")});
}

}  // namespace
