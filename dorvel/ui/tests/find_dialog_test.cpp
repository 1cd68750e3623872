// The find and replace dialog on a script editor, offscreen.
#include "find_replace_dialog.h"
#include "message_boxes.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>

namespace dorvel::ui {
namespace {

// Each test gets a fresh editor and dialog. The boxes list collects the text of every message box
// answered in place of showing it.
class FindDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::uiTestApplication();
    }
    void SetUp() override
    {
        // The answerer returns false, so any Confirm box counts as answered No.
        SetBoxAnswerer([this](TBoxKind, const QString &text, const QString &) {
            boxes << text;
            return false;
        });
        editor.setText(QStringLiteral("select Name from Track;\nselect name, NameX from Album;"));
        editor.setCursorPosition(0, 8);
    }
    // Restores the real boxes, so an answerer that captured this fixture does not outlive it.
    void TearDown() override { SetBoxAnswerer({}); }

    QsciScintilla editor;
    TFindReplaceDialog dialog;
    QStringList boxes;
};

TEST_F(FindDialogTest, OpensWithTheWordAtTheCaretAndHonoursItsOptions)
{
    dialog.Open(&editor, false);
    EXPECT_EQ(dialog.Options().text, QStringLiteral("Name"));

    struct Case {
        bool matchCase;
        bool wholeWord;
        QList<int> lines; // the lines of the successive matches from the start
    };
    const Case cases[] = {
        {false, false, {0, 1, 1}},
        {true, false, {0, 1}},
        {false, true, {0, 1}},
        {true, true, {0}},
    };
    for (const Case &c : cases) {
        TSearchOptions options = dialog.Options();
        options.matchCase = c.matchCase;
        options.wholeWord = c.wholeWord;
        dialog.SetOptions(options);
        editor.setCursorPosition(0, 0);
        boxes.clear();
        QList<int> lines;
        // The limit of ten stops the loop should FindNext keep succeeding.
        while (dialog.FindNext() && lines.size() < 10) {
            int line = 0, index = 0;
            editor.getCursorPosition(&line, &index);
            lines << line;
        }
        EXPECT_EQ(lines, c.lines) << c.matchCase << c.wholeWord;
        // Every pass must end with exactly one not-found box, shown by the failing FindNext.
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Text not found.")});
    }
}

TEST_F(FindDialogTest, ReplaceAllCountsAndNothingFoundSaysSo)
{
    dialog.Open(&editor, true);
    // The first pass turns both lowercase words into "SELECT". The second pass then has nothing to
    // match, gives 0 and reports it with one box.
    dialog.SetOptions({QStringLiteral("select"), QStringLiteral("SELECT"), true, true, true});
    EXPECT_EQ(dialog.ReplaceAll(), 2);
    EXPECT_EQ(editor.text(), QStringLiteral("SELECT Name from Track;\nSELECT name, NameX from Album;"));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dialog.ReplaceAll(), 0);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Text not found.")});
}

} // namespace
} // namespace dorvel::ui
