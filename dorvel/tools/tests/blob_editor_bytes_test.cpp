// The BLOB editor never changes bytes the user did not change: each page saves exactly the bytes
// it holds, "Modified" compares bytes with the stored value, and a save that cannot be made
// leaves the edits where they are.
#include "blob_editor_fixture.h"

#include "hex_view.h"
#include "rtf_reader.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace dorvel::tools::test {
namespace {

class EditorBytesTest : public EditorTest {
protected:
    // Returns the path even when the open fails, so a later OpenFile assertion is what stops the
    // test. The QFile closes as the function returns, so the bytes are on disk before the caller
    // opens the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    // Every value of the table as the engine sees it: storage class and bytes.
    QString table() const
    {
        // For each row, typeof and quote give every column's storage class and exact value. A BLOB
        // that turned into TEXT, or a NULL that turned into an empty BLOB, therefore changes the
        // string even where the bytes alone would look alike. group_concat joins the rows with
        // '|'.
        return scalar(QStringLiteral("select group_concat(id || ':' || typeof(name) || quote(name) || typeof(qty) || quote(qty) ||"
                                     " typeof(data) || quote(data) || typeof(tag) || quote(tag), '|') from items"));
    }
};

// Space-separated hex digits make a failed EXPECT_EQ show which byte differs, with NULs and line
// ends visible.
std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// The review's value: a byte that is not UTF-8, LF line ends, NULs inside.
const QByteArray NotUtf8 = QByteArray::fromHex("636166E90A6C696E6532000074726169");

// Each case gets a fresh row 10 and types "X" and Return on the text page. The stored bytes must
// then be the prefix, one line end and the untouched value. For "mixed line ends" that is
// "X\r\na\r\nb\nc\rd\n\n", because CR LF comes first in the value.
TEST_F(EditorBytesTest, TypingOnTheTextPageChangesOnlyWhatWasTyped)
{
    // Typed at the start: "X" and Enter, which inserts the line end the value uses first.
    const struct {
        const char *name;
        QByteArray value;
        // The line end Return must insert: the first one the value contains, or LF when it
        // contains none, as in the zero-length case.
        QByteArray enter;
    } cases[] = {
        {"LF", "line one\nline two", "\n"},
        {"CR LF", "a\r\nb\r\n", "\r\n"},
        {"CR", "a\rb", "\r"},
        {"mixed line ends", "a\r\nb\nc\rd\n\n", "\r\n"},
        {"NULs inside", QByteArray("ab\0\0cd\n\0", 8), "\n"},
        {"UTF-8 letters", "na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80\n", "\n"},
        {"byte order mark", "\xEF\xBB\xBFx\r\n", "\r\n"},
        {"zero length", "", "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // store() inserts with an explicit id, so the previous case's row must be gone first or
        // the insert fails on the primary key.
        exec(QStringLiteral("delete from items where id=10"));
        store(10, QStringLiteral("case"), c.value);
        auto edit = editor(10);
        edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
        QsciScintilla *text = edit->TextView();
        EXPECT_FALSE(text->isReadOnly());
        EXPECT_TRUE(edit->TextNote().isEmpty());
        // Showing the text page alone is no change; Modified becomes true only through the
        // keystrokes below.
        EXPECT_FALSE(edit->Modified());
        QTest::keyClicks(text, QStringLiteral("X"));
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_TRUE(edit->Modified());
        edit->SaveChanges();
        // The prefix comes first, so the caret is expected at position 0 when the page opens.
        EXPECT_EQ(hex(stored(10)), hex("X" + c.enter + c.value));
        // No box may appear: the save neither asks anything nor reports a failure.
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    }
}

// A byte that does not decode as UTF-8 makes the text page read-only, with a note that names the
// byte and its offset. The value stays editable on the hex page.
TEST_F(EditorBytesTest, AValueThatIsNotTextIsReadOnlyOnTheTextPage)
{
    store(10, QStringLiteral("not text"), NotUtf8);
    auto edit = editor(10);
    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    QsciScintilla *text = edit->TextView();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(edit->TextNote(),
              QStringLiteral("Read-only: the value is not UTF-8 text (byte E9 at offset 3 does not decode). "
                             "Edit it on the \"As HEX\" page."));
    // Keystrokes on the read-only view are dropped, so Modified stays false and the save writes
    // the bytes back unchanged.
    QTest::keyClicks(text, QStringLiteral("X"));
    EXPECT_FALSE(edit->Modified());
    edit->SaveChanges();
    EXPECT_EQ(hex(stored(10)), hex(NotUtf8));

    // The hex page still edits it.
    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgHex);
    // Two hex digits typed at caret 3 overwrite that one byte in place. The length stays the same,
    // and the expected value differs from the stored one only at offset 3.
    edit->HexView()->SetCaretPosition(3);
    QTest::keyClicks(edit->HexView(), QStringLiteral("65"));
    edit->SaveChanges();
    EXPECT_EQ(hex(stored(10)), hex(QByteArray("cafe\nline2\0\0trai", 16)));
}

// Opening rows 1 to 4 and 10 and saving from each visible page without edits must leave the
// snapshot identical, storage classes included. A page that re-encoded what it holds would change
// it.
TEST_F(EditorBytesTest, EveryPageSavesTheStoredBytesWhenNothingWasEdited)
{
    store(10, QStringLiteral("not text"), NotUtf8);
    const QString before = table();
    for (int id : {1, 2, 3, 4, 10}) {
        auto edit = editor(id);
        for (int page = Twnd_dorv_BLOBEdit::pgHex; page <= Twnd_dorv_BLOBEdit::pgHTML; ++page) {
            // Hidden pages are skipped; row 2, for one, has no picture or rich text page.
            if (!edit->PageVisible(page))
                continue;
            SCOPED_TRACE(testing::Message() << "row " << id << ", page " << page);
            edit->Pages()->setCurrentIndex(page);
            EXPECT_FALSE(edit->Modified());
            edit->SaveChanges();
            // The snapshot is checked after every page, so the trace names the first row and page
            // that altered anything.
            EXPECT_EQ(table(), before);
        }
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The file's bytes must be stored unchanged whichever of the hex, text or HTML pages is current.
// The current page must not put them through its own form.
TEST_F(EditorBytesTest, AnOpenedFileIsStoredAsItsBytesFromAnyPage)
{
    const QString picture = writeFile(QStringLiteral("picture.png"), pngBytes());
    for (int page : {Twnd_dorv_BLOBEdit::pgHex, Twnd_dorv_BLOBEdit::pgText, Twnd_dorv_BLOBEdit::pgHTML}) {
        SCOPED_TRACE(page);
        // Each page gets a fresh editor, so no earlier open or save carries over.
        auto edit = editor(2);
        edit->Pages()->setCurrentIndex(page);
        ASSERT_TRUE(edit->OpenFile(picture));
        EXPECT_TRUE(edit->Modified());
        edit->SaveChanges();
        EXPECT_EQ(stored(2), pngBytes());
        // Row 2 gets its fixture text back for the next page. The cast keeps the value's storage
        // class BLOB.
        exec(QStringLiteral("update items set data=cast('line one' || char(10) || 'line two' as blob) where id=2"));
    }
}

// After OpenFile the editor compares against the stored value, not against the file. A hex edit
// that is undone returns to the file's bytes, which still differ from the stored value, so
// Modified must stay true and closing must ask and then store the file.
TEST_F(EditorBytesTest, AnOpenedFileStaysModifiedAfterAnUndoneHexEdit)
{
    const QString file = writeFile(QStringLiteral("new.txt"), QByteArray("from the file\n"));
    auto edit = editor(2);
    ASSERT_TRUE(edit->OpenFile(file));
    edit->HexView()->SetCaretPosition(0);
    // One hex digit changes only half of byte 0, and Ctrl+Z takes it back.
    QTest::keyClicks(edit->HexView(), QStringLiteral("4"));
    QTest::keyClick(edit->HexView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->HexView()->Data(), QByteArray("from the file\n"));
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(edit->ModifiedStatus(), QStringLiteral("Modified"));
    edit->close();
    // answerYes is still true, so the close's question saves the file's bytes.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Save changes?")});
    EXPECT_EQ(stored(2), QByteArray("from the file\n"));

    // And the other way: typing a byte over itself is no change.
    auto same = editor(2);
    same->HexView()->SetCaretPosition(0);
    // The row now holds the file's bytes, so these digits rewrite byte 0 with the value it already
    // has. Modified compares bytes, not keystrokes.
    QTest::keyClicks(same->HexView(), QStringLiteral("66"));
    EXPECT_FALSE(same->Modified());
}

TEST_F(EditorBytesTest, DecliningToSaveOnAPageChangeDropsTheEdits)
{
    auto edit = editor(2);
    edit->HexView()->SetCaretPosition(0);
    QTest::keyClicks(edit->HexView(), QStringLiteral("4C"));
    // From here on, the fixture's box answerer returns false for every confirmation.
    answerYes = false;
    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Save changes?")});
    EXPECT_EQ(edit->Pages()->currentIndex(), Twnd_dorv_BLOBEdit::pgText);
    EXPECT_FALSE(edit->Modified());
    // Declining reloads the hex view from the stored value rather than keeping the typed byte.
    EXPECT_EQ(edit->HexView()->Data(), QByteArray("line one\nline two"));

    // Closing then has nothing to ask about and stores nothing.
    answerYes = true;
    edit->close();
    // Only the earlier question is in boxes: the close found nothing to ask about.
    EXPECT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored(2), QByteArray("line one\nline two"));
}

// Writing the tag column fails, so closing asks, tries the save, reports the failure and stays
// open with the edits. Refresh and a page change must not discard them either. Only declining lets
// the window close, and then nothing is written.
TEST_F(EditorBytesTest, ASaveThatFailsKeepsTheEditsAndTheWindow)
{
    auto tagged = editor(4, "tag"); // an indexed column cannot be written through a BLOB handle
    QTest::keyClicks(tagged->HexView(), QStringLiteral("BB"));
    tagged->close();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], QStringLiteral("Save changes?"));
    EXPECT_TRUE(boxes[1].startsWith(QLatin1String("BLOB update failed: "))) << boxes[1].toStdString();
    EXPECT_TRUE(tagged->isVisible());
    EXPECT_EQ(tagged->HexView()->Data(), QByteArray("\xBB", 1));

    boxes.clear();
    tagged->acRefresh->trigger();
    // Refresh asks again and tries the save again, which fails again: one question and one failure
    // report.
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(tagged->HexView()->Data(), QByteArray("\xBB", 1)) << "not reloaded over the edits";

    tagged->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    // After the failed save the page change is undone, so the page holding the edits stays
    // current.
    EXPECT_EQ(tagged->Pages()->currentIndex(), Twnd_dorv_BLOBEdit::pgHex) << "back on the page with the edits";
    EXPECT_EQ(stored(4, "tag"), QByteArray("\xAA", 1));

    answerYes = false;
    tagged->close();
    EXPECT_FALSE(tagged->isVisible());
    EXPECT_EQ(stored(4, "tag"), QByteArray("\xAA", 1));
}

TEST_F(EditorBytesTest, ABrokenRichTextIsReadOnlyOnItsPage)
{
    // The inner group is never closed, which makes the braces unbalanced.
    const QByteArray broken("{\\rtf1 kept {\\b lost");
    store(10, QStringLiteral("broken"), broken);
    auto edit = editor(10);
    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgRTF);
    // Because the value cannot be read in full, typing is ignored and the save stores the original
    // bytes.
    EXPECT_TRUE(edit->RichText()->isReadOnly());
    QTest::keyClicks(edit->RichText(), QStringLiteral("X"));
    edit->SaveChanges();
    EXPECT_EQ(stored(10), broken);
}

// An unedited rich text is saved as its original bytes. Once edited, the document is written anew,
// and since that would lose the embedded picture, the user is asked first; declining stores
// nothing and keeps the edit.
TEST_F(EditorBytesTest, RichTextKeepsItsBytesUnlessEditedAndAsksBeforeDroppingAnything)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil Gothic;}}\\f0\\sa200 \\'82\\'a0 "
                           "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt link}} "
                           "{\\pict\\pngblip\\picw1\\pich1 89504e470d0a1a0a}\\par}";
    store(10, QStringLiteral("rich"), rtf);
    auto edit = editor(10);
    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgRTF);
    // The escaped bytes must be read through the declared code page, and the field must be shown
    // by its result text.
    EXPECT_TRUE(edit->RichText()->toPlainText().startsWith(QStringLiteral("\u3042 link")));
    EXPECT_TRUE(edit->SaveChanges());
    EXPECT_EQ(stored(10), rtf) << "not edited: the bytes as they were";

    QTextCursor cursor(edit->RichText()->document());
    cursor.insertText(QStringLiteral("X"));
    EXPECT_TRUE(edit->Modified());
    // Every confirmation is now answered no, so SaveChanges returns false.
    answer = [](const QString &) { return false; };
    EXPECT_FALSE(edit->SaveChanges());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QLatin1String("pictures"))) << boxes[0].toStdString();
    EXPECT_EQ(stored(10), rtf) << "declined: nothing stored";
    EXPECT_TRUE(edit->Modified());

    // With answer cleared, confirmations fall back to answerYes, which is true.
    answer = {};
    EXPECT_TRUE(edit->SaveChanges());
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(stored(10), read));
    EXPECT_TRUE(read.toPlainText().startsWith(QStringLiteral("X\u3042 link"))) << read.toPlainText().toStdString();
    QTextCursor at(&read);
    // "X", the letter, a space, then "l" of link: position 4 lies inside the link text, so the
    // format there carries the hyperlink.
    at.setPosition(4);
    EXPECT_EQ(at.charFormat().anchorHref(), QStringLiteral("https://example.org/"));
    // The value sets no font size, so the RTF default of 24 half-points, 12 points, must survive
    // the rewrite.
    EXPECT_EQ(at.charFormat().fontPointSize(), 12);
    // \sa200 is 200 twips of space after the paragraph; 200 / 20 = 10 points of bottom margin.
    EXPECT_EQ(read.begin().blockFormat().bottomMargin(), 10);
}

// Escape closes the editor from every page, also from the text editor, which would otherwise
// take the key for itself; closing asks about the text page's edits.
TEST_F(EditorBytesTest, EscapeClosesFromEveryPage)
{
    for (int page = Twnd_dorv_BLOBEdit::pgHex; page <= Twnd_dorv_BLOBEdit::pgHTML; ++page) {
        if (page == Twnd_dorv_BLOBEdit::pgPicture)
            continue;
        SCOPED_TRACE(page);
        auto edit = editor(3);
        edit->Pages()->setCurrentIndex(page);
        // The widget that takes the key is the page's focus proxy when it has one. The text page
        // uses its text view directly.
        QWidget *view = edit->Pages()->currentWidget()->focusProxy() ? edit->Pages()->currentWidget()->focusProxy()
                                                                     : edit->Pages()->currentWidget();
        if (page == Twnd_dorv_BLOBEdit::pgText)
            view = edit->TextView();
        edit->activateWindow(); // the Close action's shortcut works in the active window
        // The test waits until the window is active, because the Escape shortcut only fires in the
        // active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit.get()));
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_FALSE(edit->isVisible());
    }

    auto edit = editor(2);
    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    QTest::keyClicks(edit->TextView(), QStringLiteral("X"));
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit.get()));
    QTest::keyClick(edit->TextView(), Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Save changes?")});
    // The X typed at position 0 was saved because the close's question was answered yes.
    EXPECT_EQ(stored(2), QByteArray("Xline one\nline two"));
}

TEST_F(EditorBytesTest, ALargeValueChangesOnlyWhereEdited)
{
    QByteArray value;
    // The 64 bytes of slack cover the last line, which may run past the 20 MiB bound that stops
    // the loop.
    value.reserve(20 * 1024 * 1024 + 64);
    for (int line = 0; value.size() < 20 * 1024 * 1024; ++line)
        value += "line " + QByteArray::number(line) + (line % 3 ? "\n" : "\r\n");
    store(10, QStringLiteral("large"), value);
    auto edit = editor(10);
    edit->HexView()->SetCaretPosition(value.size() - 1);
    QTest::keyClicks(edit->HexView(), QStringLiteral("21"));
    edit->SaveChanges();
    QByteArray expected = value;
    expected[expected.size() - 1] = '!';
    // EXPECT_TRUE with == keeps a failure from printing two 20 MiB values.
    EXPECT_TRUE(stored(10) == expected);

    edit->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    QTest::keyClicks(edit->TextView(), QStringLiteral("X"));
    edit->SaveChanges();
    // Typing on the text page must keep both line end kinds and the hex edit, adding only the
    // prefix.
    EXPECT_TRUE(stored(10) == "X" + expected);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Rows of every kind, including a NULL value and a value stored as TEXT, are opened, shown on each
// visible page and closed. No box may appear, and the snapshot must be unchanged.
TEST_F(EditorBytesTest, OpeningAndClosingLeavesEveryValueAsItWas)
{
    store(10, QStringLiteral("not text"), NotUtf8);
    // Row 12 has a NULL data value and row 13 has one stored as TEXT; the snapshot would show
    // either one being turned into a BLOB.
    exec(QStringLiteral("insert into items (id, name, data) values (12, 'null', null), (13, 'text class', 'a\nb')"));
    const QString before = table();
    for (int id : {1, 2, 3, 4, 10, 12, 13}) {
        auto edit = editor(id);
        for (int page = Twnd_dorv_BLOBEdit::pgHex; page <= Twnd_dorv_BLOBEdit::pgHTML; ++page)
            if (edit->PageVisible(page))
                edit->Pages()->setCurrentIndex(page);
        edit->close();
        EXPECT_FALSE(edit->Modified()) << id;
        EXPECT_FALSE(edit->Deleted()) << id;
    }
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace dorvel::tools::test
