// The hex view's byte buffer (edits, undo, modified flag, copy texts) and the widget's keys.
#include "hex_view.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace dorvel::ui {
namespace {

// Takes plain ints as byte values, so 0xE9 becomes the char with that bit pattern.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result += char(value);
    return result;
}

TEST(HexBufferTest, OverwritingNibblesChangesOneByteAndMarksModified)
{
    THexBuffer buffer;
    buffer.SetData(bytes({0x12, 0x34}));
    EXPECT_FALSE(buffer.Modified());
    // Typing high nibble A and then low nibble B over 0x34 gives 0xA4 and then 0xAB.
    ASSERT_TRUE(buffer.TypeNibble(1, true, 0xA, false));
    ASSERT_TRUE(buffer.TypeNibble(1, false, 0xB, false));
    EXPECT_EQ(buffer.Data(), bytes({0x12, 0xAB}));
    EXPECT_TRUE(buffer.Modified());
}

TEST(HexBufferTest, InsertingAndTypingAtTheEndGrowTheData)
{
    THexBuffer buffer;
    buffer.SetData(bytes({0x01}));
    // Trace: [01], then typing at the end appends F0 to give [01 F0]. The low digit 1 makes [01
    // F1]. Inserting 7 at 0 makes [70 01 F1]. TypeByte at 3 appends 'x'.
    ASSERT_TRUE(buffer.TypeNibble(1, true, 0xF, false)); // at the end: a new byte F0
    ASSERT_TRUE(buffer.TypeNibble(1, false, 0x1, false));
    ASSERT_TRUE(buffer.TypeNibble(0, true, 0x7, true)); // inserting before byte 0
    ASSERT_TRUE(buffer.TypeByte(3, 'x', false));
    EXPECT_EQ(buffer.Data(), bytes({0x70, 0x01, 0xF1, 'x'}));
    // Offset 9 lies past the end of the four bytes. 16 is not a hex digit. Offset 4 is the end,
    // where only a high nibble may start a new byte.
    EXPECT_FALSE(buffer.TypeNibble(9, true, 1, false)) << "beyond the end";
    EXPECT_FALSE(buffer.TypeNibble(0, true, 16, false)) << "not a digit";
    EXPECT_FALSE(buffer.TypeNibble(4, false, 1, false)) << "a low nibble cannot start a byte";
}

TEST(HexBufferTest, UndoRestoresEveryEditAndTheCleanState)
{
    THexBuffer buffer;
    const QByteArray original = bytes({1, 2, 3, 4, 5});
    buffer.SetData(original);
    // Trace: [1 2 3 4 5] becomes [a 2 3 4 5], then [a 2 x y z 3 4 5], then [a y z 3 4 5], then [a
    // y z].
    buffer.TypeByte(0, 'a', false);
    buffer.Insert(2, "xyz");
    buffer.Remove(1, 3);
    buffer.Remove(3, 100); // clipped to the end
    EXPECT_EQ(buffer.Size(), 3);
    while (buffer.CanUndo())
        buffer.Undo();
    EXPECT_EQ(buffer.Data(), original);
    EXPECT_FALSE(buffer.Modified());

    // Saved in between: undoing past the save point is a change again, and an edit made after
    // that can never be undone back to clean.
    buffer.TypeByte(0, 'a', false);
    // The save point holds 'a' at byte 0. Undoing brings back the original byte, which differs
    // from the saved bytes, so the buffer is modified. Typing 'b' and undoing it returns to those
    // same original bytes, which are still not the saved ones.
    buffer.SetUnmodified();
    buffer.Undo();
    EXPECT_TRUE(buffer.Modified());
    buffer.TypeByte(0, 'b', false);
    buffer.Undo();
    EXPECT_TRUE(buffer.Modified());
}

TEST(HexBufferTest, ModifiedComparesTheBytes)
{
    THexBuffer buffer;
    buffer.SetData(bytes({0x12, 0x34}));
    // Typing the high digit 1 over 0x12 leaves 0x12, and typing 0x34 over 0x34 changes nothing. So
    // modified depends on the bytes, not on how many edits were made.
    ASSERT_TRUE(buffer.TypeNibble(0, true, 0x1, false)); // the digit that is there
    ASSERT_TRUE(buffer.TypeByte(1, 0x34, false));
    EXPECT_FALSE(buffer.Modified()) << "the same bytes";
    buffer.Remove(0, 1);
    buffer.Insert(0, bytes({0x12}));
    EXPECT_FALSE(buffer.Modified()) << "removed and put back by hand";
    buffer.Insert(2, bytes({0x56}));
    EXPECT_TRUE(buffer.Modified());
}

TEST(HexBufferTest, CopyTextsAndOffsets)
{
    THexBuffer buffer;
    buffer.SetData(bytes({0x00, 'A', 0x7F, 0xE9, 0xFF}));
    // In the plain text, 0x00 and 0x7F show as '.', while 0xE9 and 0xFF show as their Latin-1
    // characters.
    EXPECT_EQ(buffer.HexText(0, 5), QStringLiteral("00 41 7F E9 FF"));
    EXPECT_EQ(buffer.PlainText(0, 5), QStringLiteral(".A.\u00E9\u00FF"));
    EXPECT_EQ(buffer.HexText(4, 10), QStringLiteral("FF")) << "clipped to the end";
    EXPECT_EQ(buffer.HexText(5, 1), QString());
    // Offsets use four hex digits for small data and six once the size, 0x123456, needs them.
    EXPECT_EQ(buffer.OffsetText(16), QStringLiteral("0x0010"));
    buffer.SetData(QByteArray(0x123456, '\0'));
    EXPECT_EQ(buffer.OffsetText(0x10), QStringLiteral("0x000010"));
    // Rows hold 16 bytes each. 0x123456 gives 0x12345 full rows plus 6 bytes, hence one more row.
    EXPECT_EQ(buffer.RowCount(), 0x123456 / 16 + 1);
}

class HexViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::uiTestApplication();
    }
    // Sends key code 0 with only the text set, so the view has to go by the event's text.
    void type(const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&view, &event);
        }
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    THexView view;
};

// Right moves the caret to byte 1. Typing '4' sets the high nibble to 0x40, 'g' is skipped and '1'
// completes 0x41, leaving the caret at 2. Two Ctrl+Z must then restore both the bytes and the
// clean state.
TEST_F(HexViewTest, TypingHexDigitsEditsAByteAndSignalsTheChange)
{
    view.SetData(bytes({0x00, 0x00}));
    int changes = 0;
    QObject::connect(&view, &THexView::changed, [&] { ++changes; });
    key(Qt::Key_Right);
    type(QStringLiteral("4g1")); // "g" is no digit and is ignored
    EXPECT_EQ(view.Data(), bytes({0x00, 0x41}));
    EXPECT_TRUE(view.Modified());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(view.CaretPosition(), 2);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.Data(), bytes({0x00, 0x00}));
    EXPECT_FALSE(view.Modified());
}

TEST_F(HexViewTest, TextColumnInsertModeDeleteAndCopy)
{
    // Tab switches to the text column and Insert switches on insert mode, so "XY" goes in before
    // 'a'. Delete then removes the 'a' under the caret, and Backspace removes the 'Y' before it.
    view.SetData(QByteArray("abc"));
    key(Qt::Key_Tab);
    ASSERT_TRUE(view.InTextColumn());
    key(Qt::Key_Insert);
    type(QStringLiteral("XY"));
    EXPECT_EQ(view.Data(), QByteArray("XYabc"));
    key(Qt::Key_Delete);
    EXPECT_EQ(view.Data(), QByteArray("XYbc"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(view.Data(), QByteArray("Xbc"));

    // Ctrl+Home plus two Shift+Right select "Xb". Copying from the text column gives the
    // characters, and from the hex column gives "58 62".
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Xb"));
    key(Qt::Key_Tab);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("58 62"));
}

TEST_F(HexViewTest, LargeDataScrollsByRowsWithTheCaret)
{
    view.resize(600, 300);
    // 100 MiB holds 6,553,600 rows of 16. Ctrl+End puts the caret after the last byte, and the
    // view must have scrolled far enough to show the last row.
    view.SetData(QByteArray(100 * 1024 * 1024, 'x'));
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.CaretPosition(), 100 * 1024 * 1024);
    EXPECT_GE(view.TopRow() + view.VisibleRows(), 100 * 1024 * 1024 / 16);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.TopRow(), 0);
}

} // namespace
} // namespace dorvel::ui
