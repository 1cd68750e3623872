// The BLOB editor and the record editor offscreen: on their own, and opened from the table
// window.
#include "blob_editor_fixture.h"
#include "dlg_dorv_record_view.h"
#include "html_view.h"
#include "rtf_reader.h"
#include "wnd_dorv_blob_edit.h"
#include "wnd_dorv_main.h"
#include "wnd_dorv_table.h"

#include "frm_dorv_object_explorer.h"
#include "hex_view.h"
#include "message_boxes.h"
#include "sql_settings.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include "workspace_test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace dorvel::tools::test {
namespace {

// The page opened first depends on the value: the picture page for the PNG in row 1, the hex page
// for the text in row 2. Pages that do not fit a value stay hidden.
TEST_F(EditorTest, PagesShownDependOnTheValue)
{
    auto picture = editor(1);
    // The title names schema, table and column.
    EXPECT_EQ(picture->windowTitle(), QStringLiteral("BLOB Editor - [main.items.data]"));
    EXPECT_EQ(picture->Pages()->currentIndex(), Twnd_dorv_BLOBEdit::pgPicture);
    EXPECT_EQ(picture->Picture().format, QByteArray("png"));
    EXPECT_EQ(picture->SizeStatus(), QStringLiteral("Size: %1 B").arg(pngBytes().size()));

    auto text = editor(2);
    EXPECT_EQ(text->Pages()->currentIndex(), Twnd_dorv_BLOBEdit::pgHex);
    EXPECT_FALSE(text->PageVisible(Twnd_dorv_BLOBEdit::pgPicture));
    EXPECT_FALSE(text->PageVisible(Twnd_dorv_BLOBEdit::pgRTF));
    EXPECT_TRUE(text->PageVisible(Twnd_dorv_BLOBEdit::pgText));
    EXPECT_EQ(text->TextView()->text(), QStringLiteral("line one\nline two"));
    // The HTML page shows the bytes as HTML, which collapses the line end into a space.
    EXPECT_EQ(text->HtmlView()->toPlainText(), QStringLiteral("line one line two"));
    EXPECT_FALSE(text->Modified());

    auto rich = editor(3);
    EXPECT_TRUE(rich->PageVisible(Twnd_dorv_BLOBEdit::pgRTF));
    EXPECT_EQ(rich->RichText()->toPlainText(), QStringLiteral("plain bold caf\u00e9"));

    // A rich text value that is not well-formed shows what could be read and says why.
    store(5, QStringLiteral("broken"), QByteArray("{\\rtf1 kept {\\b"));
    auto broken = editor(5);
    EXPECT_TRUE(broken->PageVisible(Twnd_dorv_BLOBEdit::pgRTF));
    // Reading stops where the value breaks, so only the text before the open group is shown, and
    // the note says why.
    EXPECT_EQ(broken->RichText()->toPlainText(), QStringLiteral("kept "));
    EXPECT_TRUE(broken->NoteStatus().startsWith(QLatin1String("Unbalanced braces"))) << broken->NoteStatus().toStdString();
    EXPECT_TRUE(rich->NoteStatus().isEmpty());

    // A value that cannot be opened (no such row) gives empty views and a size of 0.
    auto missing = editor(99);
    EXPECT_EQ(missing->HexView()->DataSize(), 0);
    EXPECT_EQ(missing->SizeStatus(), QStringLiteral("Size: 0 B"));
}

TEST_F(EditorTest, RichTextSavedFromItsPageKeepsBoldAndLetters)
{
    auto rich = editor(3);
    rich->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgRTF);
    QTextCursor cursor(rich->RichText()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("!"));
    EXPECT_TRUE(rich->Modified());
    EXPECT_EQ(rich->ModifiedStatus(), QStringLiteral("Modified"));
    rich->SaveChanges();
    // Deleted() is true after this successful save, as after acDelete, and stays false after the
    // failed write further down.
    EXPECT_TRUE(rich->Deleted());

    QTextDocument read;
    ASSERT_TRUE(ReadRtf(stored(3), read));
    EXPECT_EQ(read.toPlainText(), QStringLiteral("plain bold caf\u00e9!"));
    QTextCursor at(&read);
    // QTextCursor::charFormat gives the format of the character before the position, so the +1
    // tests the accented letter itself.
    at.setPosition(int(read.toPlainText().indexOf(QChar(0xE9))) + 1);
    EXPECT_GE(at.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(EditorTest, SavingFromTheTextPageStoresTheTextAsItIs)
{
    auto text = editor(2);
    text->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    // setText replaces the whole text; the stored bytes must be its UTF-8 with only the LF it
    // contains.
    text->TextView()->setText(QStringLiteral("na\u00efve\nend"));
    text->SaveChanges();
    EXPECT_EQ(stored(2), QByteArray("na\xC3\xAFve\nend")) << "UTF-8, the line end as typed, nothing added";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(EditorTest, HexEditsAreAskedAboutBeforeThePageChanges)
{
    auto text = editor(2);
    text->HexView()->SetCaretPosition(0);
    // "4C" overwrites byte 0, which the stored value then shows as a capital L.
    QTest::keyClicks(text->HexView(), QStringLiteral("4C"));
    EXPECT_TRUE(text->Modified());
    EXPECT_EQ(text->ModifiedStatus(), QStringLiteral("Modified"));
    text->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Save changes?")});
    // Changing the page asked "Save changes?", and the yes stored the hex page's bytes.
    EXPECT_EQ(stored(2), QByteArray("Line one\nline two")) << "the hex page's bytes were saved";
    EXPECT_EQ(text->TextView()->text(), QStringLiteral("Line one\nline two")) << "and read again";
    EXPECT_FALSE(text->Modified());

    // Declined: nothing is stored, the page changes anyway.
    answerYes = false;
    text->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgHex);
    QTest::keyClicks(text->HexView(), QStringLiteral("00"));
    // A no still lets the page change, and leaves the stored value unchanged.
    text->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgText);
    EXPECT_EQ(text->Pages()->currentIndex(), Twnd_dorv_BLOBEdit::pgText);
    EXPECT_EQ(stored(2), QByteArray("Line one\nline two"));
}

TEST_F(EditorTest, DeleteLeavesAZeroLengthBlob)
{
    auto picture = editor(1);
    // Delete asks "Delete BLOB?" and, when answered yes, leaves a zero-length BLOB, not NULL.
    picture->acDelete->trigger();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Delete BLOB?")});
    EXPECT_TRUE(picture->Deleted());
    // typeof and length together tell a zero-length BLOB apart from NULL and from empty text.
    EXPECT_EQ(scalar(QStringLiteral("select typeof(data) || length(data) from items where id=1")), QStringLiteral("blob0"));
    EXPECT_EQ(picture->SizeStatus(), QStringLiteral("Size: 0 B"));
    EXPECT_FALSE(picture->PageVisible(Twnd_dorv_BLOBEdit::pgPicture));
}

TEST_F(EditorTest, AFailingWriteKeepsTheOldValueAndSaysSo)
{
    auto tagged = editor(4, "tag"); // an indexed column cannot be written through a BLOB handle
    QTest::keyClicks(tagged->HexView(), QStringLiteral("BB"));
    tagged->SaveChanges();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QLatin1String("BLOB update failed: "))) << boxes[0].toStdString();
    // The failed write leaves Deleted() false and the old byte stored.
    EXPECT_FALSE(tagged->Deleted());
    EXPECT_EQ(stored(4, "tag"), QByteArray("\xAA", 1));
}

TEST_F(EditorTest, OpeningAFileReplacesTheViewsUntilSaved)
{
    const QString file = path(QStringLiteral("picture.png"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pngBytes());
    }
    auto text = editor(2);
    ASSERT_TRUE(text->OpenFile(file));
    // The opened PNG brings up the picture page, although the stored value is still text.
    EXPECT_TRUE(text->PageVisible(Twnd_dorv_BLOBEdit::pgPicture));
    EXPECT_TRUE(text->Modified());
    EXPECT_EQ(stored(2), QByteArray("line one\nline two")) << "nothing stored before saving";
    text->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgPicture); // answers "Save changes?" with yes
    EXPECT_EQ(stored(2), pngBytes());

    const QString saved = path(QStringLiteral("out.bin"));
    text->Pages()->setCurrentIndex(Twnd_dorv_BLOBEdit::pgHex);
    // SaveToFile writes the bytes that are now stored, the PNG, to the given path.
    ASSERT_TRUE(text->SaveToFile(saved));
    QFile in(saved);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), pngBytes());
}

TEST_F(EditorTest, EscapeClosesAndClosingAsksAboutChanges)
{
    auto text = editor(2);
    QTest::keyClicks(text->HexView(), QStringLiteral("4C"));
    // Escape closes the window from the hex page. The close asks about the typed byte, and the yes
    // stores it.
    QTest::keyClick(text->HexView(), Qt::Key_Escape);
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Save changes?")});
    EXPECT_EQ(stored(2), QByteArray("Line one\nline two"));
}

TEST_F(EditorTest, HtmlViewGoesNowhere)
{
    THtmlView view;
    view.setHtml(QStringLiteral("<p>page</p><img src=\"file:///etc/hostname\"><a href=\"https://example.invalid/\">x</a>"));
    // The view loads no resources by itself: a file image resource comes back as an invalid
    // QVariant.
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());
    view.setSource(QUrl(QStringLiteral("file:///etc/hostname")));
    // setSource with a file URL does not replace the content, which still begins with "page".
    EXPECT_TRUE(view.toPlainText().startsWith(QLatin1String("page"))) << view.toPlainText().toStdString();
    EXPECT_EQ(view.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(view.openLinks());
}

TEST_F(EditorTest, RecordEditorOfAViewOnlyShows)
{
    Tdlg_dorv_RecordView dialog(*dm, nullptr);
    // The fourth argument selects the field that gets the current item, here field 1. A view's
    // record is shown but cannot be changed.
    dialog.SetRecord(0, QStringLiteral("items_view"), db::otView, 1, target(2, QStringLiteral("items_view")), fields(2));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Record Editor - [items_view]"));
    EXPECT_FALSE(dialog.OKButton()->isEnabled());
    // The items table has five columns: id, name, qty, data and tag.
    EXPECT_EQ(dialog.FieldCount()->text(), QStringLiteral("5 field(s)"));
    EXPECT_EQ(dialog.Inspector()->currentItem(), dialog.FieldItem(1));
    EXPECT_FALSE(dialog.FieldItem(1)->flags() & Qt::ItemIsEditable);
    dialog.accept();
    // With no writable target, accept does not end the dialog as accepted.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(EditorTest, RecordEditorWritesOnlyWhatChanged)
{
    Tdlg_dorv_RecordView dialog(*dm, nullptr);
    dialog.SetRecord(0, QStringLiteral("items"), db::otTable, 0, target(2), fields(2));
    EXPECT_EQ(dialog.Inspector()->topLevelItem(0)->text(0), QStringLiteral("Record #2"));
    // Field 3, the data BLOB, shows a placeholder instead of its bytes and cannot be edited here.
    EXPECT_EQ(dialog.ItemValue(3), QStringLiteral("(Double-click to edit)"));
    EXPECT_FALSE(dialog.FieldItem(0)->flags() & Qt::ItemIsEditable) << "auto-increment";
    EXPECT_FALSE(dialog.FieldItem(3)->flags() & Qt::ItemIsEditable) << "BLOB";
    EXPECT_EQ(dialog.FieldItem(1)->text(2), QStringLiteral("TEXT"));

    const int before = db::SQLite().sqlite3_total_changes(dm->Connection());
    // sqlite3_total_changes counts rows changed on the connection. An unchanged count shows that
    // WriteChanges ran no statement when nothing was edited.
    EXPECT_TRUE(dialog.WriteChanges()) << "no change: true, nothing run";
    EXPECT_EQ(db::SQLite().sqlite3_total_changes(dm->Connection()), before);

    // The quotes in the value must reach the table as typed.
    dialog.SetItemValue(1, QStringLiteral("O'Brien's \"text\""));
    dialog.SetItemValue(2, QStringLiteral("12 apples"));
    EXPECT_TRUE(dialog.WriteChanges());
    EXPECT_EQ(scalar(QStringLiteral("select name || '|' || qty || '|' || typeof(qty) from items where id=2")),
              QStringLiteral("O'Brien's \"text\"|12 apples|text"));
    // The update writes only the changed fields, so row 2's BLOB keeps its bytes.
    EXPECT_EQ(stored(2), QByteArray("line one\nline two")) << "BLOBs never enter the statement";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(EditorTest, RecordEditorInsertsAndReportsFailures)
{
    // The fields of row 1 are emptied to serve as the fields of a new record.
    db::TSQLiteFieldInfo info = fields(1);
    for (db::TSQLiteField &field : info) {
        field.Value.clear();
        field.isNull = false;
    }
    Tdlg_dorv_RecordView dialog(*dm, nullptr);
    dialog.SetRecord(0, QStringLiteral("items"), db::otTable, 0, target(-1), info);
    EXPECT_EQ(dialog.Inspector()->topLevelItem(0)->text(0), QStringLiteral("New Record"));
    dialog.SetItemValue(2, QStringLiteral("5"));
    // Name was never given a value, so the insert fails on the NOT NULL constraint. The engine's
    // message is shown after "Insert failed: ".
    EXPECT_FALSE(dialog.WriteChanges()) << "name is NOT NULL";
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Insert failed: NOT NULL constraint failed: items.name"));
    dialog.SetItemValue(1, QStringLiteral("new"));
    EXPECT_TRUE(dialog.WriteChanges());
    EXPECT_EQ(scalar(QStringLiteral("select qty from items where name='new'")), QStringLiteral("5"));

    Tdlg_dorv_RecordView gone(*dm, nullptr);
    // No row 77 exists, so the update fails and its box starts with "Update failed: ".
    gone.SetRecord(0, QStringLiteral("items"), db::otTable, 0, target(77), fields(2));
    gone.SetItemValue(1, QStringLiteral("x"));
    EXPECT_FALSE(gone.WriteChanges());
    EXPECT_TRUE(boxes.last().startsWith(QLatin1String("Update failed: "))) << boxes.last().toStdString();
}

// A value is written only when the user changed it, and then whole: a long text that the
// field's editor was opened and closed on stays as stored, with every character.
TEST_F(EditorTest, RecordEditorKeepsLongTextsWhole)
{
    QString composer;
    for (int i = 0; composer.size() < 133890; ++i)
        composer += QStringLiteral("Composer %1 and ").arg(i);
    // Exactly 133890 characters, all ASCII, so the UTF-8 form has as many bytes.
    composer.truncate(133890);
    struct Case {
        const char *what;
        QString value;
        const char *typed;    // appended in the editor ("" for nothing)
        QString stored;       // what the field holds afterwards
    };
    const QString lines = QStringLiteral("first\r\nsecond\r\n\tthird  ");
    const Case cases[] = {
        {"a long text, opened and closed", composer, "", composer},
        {"a long text, edited at its end", composer, "!", composer + QStringLiteral("!")},
        {"line breaks, opened and closed", QStringLiteral("line1\n  line2\r\nend"), "", QStringLiteral("line1\n  line2\r\nend")},
        {"CR LF lines, edited", lines, "!", lines + QStringLiteral("!")},
    };
    for (const Case &c : cases) {
        sqlite3_stmt *stmt = nullptr;
        // Row 2's name is set through a bound parameter so the text is stored exactly, with its CR
        // LF, tab and trailing spaces.
        ASSERT_EQ(db::SQLite().sqlite3_prepare_v2(dm->Connection(), "update items set name = ? where id = 2", -1, &stmt, nullptr),
                  SQLITE_OK);
        const QByteArray utf8 = c.value.toUtf8();
        db::SQLite().sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(db::SQLite().sqlite3_step(stmt), SQLITE_DONE);
        db::SQLite().sqlite3_finalize(stmt);

        Tdlg_dorv_RecordView dialog(*dm, nullptr);
        dialog.SetRecord(0, QStringLiteral("items"), db::otTable, 1, target(2), fields(2));
        dialog.show();
        QTreeWidgetItem *item = dialog.FieldItem(1);
        // editItem opens the delegate's editor inside the viewport. Depending on the value it is a
        // line editor or a multi-line editor, so both are looked for.
        dialog.Inspector()->editItem(item, Tdlg_dorv_RecordView::colValue);
        QWidget *editor = dialog.Inspector()->viewport()->findChild<QLineEdit *>();
        if (!editor)
            editor = dialog.Inspector()->viewport()->findChild<QPlainTextEdit *>();
        ASSERT_NE(editor, nullptr) << c.what;
        if (*c.typed) {
            if (auto *line = qobject_cast<QLineEdit *>(editor))
                line->end(false);
            else
                static_cast<QPlainTextEdit *>(editor)->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, QLatin1String(c.typed));
        }
        // Return commits a line editor; a multi-line editor commits when the focus leaves it.
        if (qobject_cast<QLineEdit *>(editor)) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            QAbstractItemDelegate *delegate = dialog.Inspector()->itemDelegate();
            // The delegate's signals are emitted by hand, as a loss of focus would emit them, so
            // the value is committed and the editor closed.
            emit delegate->commitData(editor);
            emit delegate->closeEditor(editor);
        }
        // A bold value marks a changed field. It must be bold only when something was typed.
        EXPECT_EQ(item->font(Tdlg_dorv_RecordView::colValue).bold(), *c.typed != 0) << c.what;
        const int changes = db::SQLite().sqlite3_total_changes(dm->Connection());
        EXPECT_TRUE(dialog.WriteChanges()) << c.what;
        if (!*c.typed) {
            EXPECT_EQ(db::SQLite().sqlite3_total_changes(dm->Connection()), changes) << c.what << ": nothing is written";
        }
        // Compared by their bytes: a long text in a failure message would bury the message.
        const QString stored = scalar(QStringLiteral("select hex(name) from items where id = 2"));
        // hex() gives two characters per stored byte; equal lengths show the stored text was
        // neither cut nor padded.
        EXPECT_EQ(stored.size(), c.stored.toUtf8().size() * 2) << c.what;
        EXPECT_TRUE(stored == QString::fromLatin1(c.stored.toUtf8().toHex().toUpper())) << c.what;
    }
}

// Each field has an explicit NULL; an emptied numeric field is NULL, never text.
TEST_F(EditorTest, RecordEditorWritesNullsAndNumbersByType)
{
    // Column u has no declared type, so what is written there keeps its own storage class.
    exec(QStringLiteral("create table typed(n integer not null default 0, r real, t text, u);"
                        "insert into typed values (1, 2.5, 'x', 'y');"));
    db::TSQLiteFieldInfo info;
    db::GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("typed"), info);
    info[0].Value = QStringLiteral("1");
    info[1].Value = QStringLiteral("2.5");
    info[2].Value = QStringLiteral("x");
    info[3].Value = QStringLiteral("y");
    auto typesAndValues = [&] {
        return scalar(QStringLiteral("select typeof(n)||':'||quote(n)||' '||typeof(r)||':'||"
                                     "case when typeof(r) = 'real' then r = 0.1 + 0.2 else quote(r) end||' '||"
                                     "typeof(t)||':'||quote(t)||' '||typeof(u)||':'||quote(u) from typed"));
    };
    struct Case {
        int field;
        const char *text;
        bool isNull;
        const char *expected; // the row afterwards
    };
    // The cases run in order on the same row, each starting from the row the previous case left,
    // as read back below.
    const Case cases[] = {
        {1, "", false, "integer:1 null:NULL text:'x' text:'y'"},          // an emptied REAL: NULL
        {2, "", false, "integer:1 null:NULL text:'' text:'y'"},           // an emptied TEXT: ''
        {2, "", true, "integer:1 null:NULL null:NULL text:'y'"},          // the explicit NULL
        {1, "0.30000000000000004", false, "integer:1 real:1 null:NULL text:'y'"}, // all 17 digits
        {0, "", false, ""},                                               // NOT NULL: refused
    };
    // Counts the expected failure boxes, so each refused case adds exactly one.
    int answered = 0;
    for (const Case &c : cases) {
        Tdlg_dorv_RecordView dialog(*dm, nullptr);
        TRecordTarget row = target(1, QStringLiteral("typed"));
        dialog.SetRecord(0, QStringLiteral("typed"), db::otTable, 0, row, info);
        dialog.SetItemValue(c.field, QString::fromLatin1(c.text));
        if (c.isNull)
            dialog.SetItemNull(c.field, true);
        // Only field c.field was changed, so only that column may differ afterwards.
        const bool written = dialog.WriteChanges();
        if (*c.expected) {
            EXPECT_TRUE(written) << c.field << " '" << c.text << "'";
            EXPECT_EQ(typesAndValues(), QString::fromLatin1(c.expected));
        } else {
            EXPECT_FALSE(written);
            ASSERT_EQ(boxes.size(), ++answered);
            EXPECT_EQ(boxes.last(), QStringLiteral("Update failed: NOT NULL constraint failed: typed.n"));
        }
        // The values as they are now, for the next case.
        for (int i = 0; i < info.size(); ++i) {
            // The info is read back from the table so the next dialog starts from the row as it is
            // now.
            info[i].isNull = scalar(QStringLiteral("select \"%1\" is null from typed").arg(info[i].fieldName)) == QLatin1String("1");
            info[i].Value = info[i].isNull ? QString() : scalar(QStringLiteral("select \"%1\" from typed").arg(info[i].fieldName));
        }
    }
    // A NULL shows as NULL, and typing a value takes the mark away.
    Tdlg_dorv_RecordView dialog(*dm, nullptr);
    dialog.SetRecord(0, QStringLiteral("typed"), db::otTable, 0, target(1, QStringLiteral("typed")), info);
    // Column t is NULL after the explicit NULL case, and the dialog shows it as NULL.
    EXPECT_TRUE(dialog.ItemIsNull(2));
    dialog.SetItemValue(2, QStringLiteral("7"));
    EXPECT_FALSE(dialog.ItemIsNull(2));
    EXPECT_TRUE(dialog.WriteChanges());
    // Typing a value into the NULL field clears the mark, and the TEXT column stores "7" as text.
    EXPECT_EQ(scalar(QStringLiteral("select typeof(t)||':'||t from typed")), QStringLiteral("text:7"));
}

// The row is found by its real row id, and only while it still holds what was read.
TEST_F(EditorTest, RecordEditorUpdatesOnlyTheRowThatWasRead)
{
    // A column named rowid hides the real row id and holds 5 twice. Row id 1 is Anna and row id 2
    // is Bert.
    exec(QStringLiteral("create table legacy(rowid int, name text);"
                        "insert into legacy values (5,'Anna'),(5,'Bert'),(7,'Carl');"));
    db::TSQLiteFieldInfo info;
    db::GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("legacy"), info);
    info[0].Value = QStringLiteral("5");
    info[1].Value = QStringLiteral("Anna");
    Tdlg_dorv_RecordView dialog(*dm, nullptr);
    dialog.SetRecord(0, QStringLiteral("legacy"), db::otTable, 1, target(1, QStringLiteral("legacy")), info);
    dialog.SetItemValue(1, QStringLiteral("Anne"));
    // Only Anna, the row with real row id 1, is renamed, although Bert also holds 5 in the rowid
    // column.
    EXPECT_TRUE(dialog.WriteChanges());
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(name) from legacy")), QStringLiteral("Anne,Bert,Carl"));

    // Changed elsewhere since it was read: refused, the caller reads again.
    Tdlg_dorv_RecordView late(*dm, nullptr);
    late.SetRecord(0, QStringLiteral("legacy"), db::otTable, 1, target(2, QStringLiteral("legacy")), info);
    // Bert's name changes after the dialog read the row, so the dialog's values no longer match
    // the stored ones.
    exec(QStringLiteral("update legacy set name = 'Bertha' where name = 'Bert'"));
    late.SetItemValue(1, QStringLiteral("Ben"));
    // The update is refused, RowChangedSince reports the reason, and no row is touched.
    EXPECT_FALSE(late.WriteChanges());
    EXPECT_TRUE(late.RowChangedSince());
    EXPECT_EQ(boxes.last(), QStringLiteral("Update failed: ") + RowChangedText());
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(name) from legacy")), QStringLiteral("Anne,Bertha,Carl"));
}

TEST_F(EditorTest, RecordEditorDMLPage)
{
    Tdlg_dorv_RecordView dialog(*dm, nullptr);
    dialog.SetRecord(0, QStringLiteral("items"), db::otTable, 0, target(4), fields(4));
    // The copy button is hidden until the DML page is current.
    EXPECT_FALSE(dialog.CopyButton()->isVisibleTo(&dialog));
    dialog.Pages()->setCurrentIndex(Tdlg_dorv_RecordView::pgDML);
    EXPECT_TRUE(dialog.CopyButton()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.DML()->text(),
              QStringLiteral("insert into items (id,name,qty,data,tag) values (4,'nulls',null,X'0102FF',X'AA');"));
    dialog.CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.DML()->text());
}

// The table window opens both editors; the modal editor is closed by a timer.
class TableEditorsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (HasFatalFailure())
            return;
        // The global settings are reset, and OpenSQLE is turned off before the main window is
        // made.
        SQLSettings = TSQLSettings();
        SQLSettings.OpenSQLE = false;
        main = std::make_unique<Twnd_dorv_Main>(*dm);
        main->show();
        ASSERT_TRUE(main->OpenDatabaseFile(path(QStringLiteral("main.db"))));
        ASSERT_NE(main->Explorer(), nullptr);
        ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("items"), db::otTable));
        main->Explorer()->PropertiesAction()->trigger();
        // The explorer's properties action opens the table window, which is then found by its kind
        // and its schema-qualified name.
        window = qobject_cast<Twnd_dorv_Table *>(main->FindChild(QLatin1String(TableKind), QStringLiteral("main.items")));
        ASSERT_NE(window, nullptr);
        window->Pages()->setCurrentIndex(Twnd_dorv_Table::pgData);
    }
    void TearDown() override
    {
        // The main window is destroyed before the settings are reset and the fixture's database is
        // torn down.
        main.reset();
        SQLSettings = TSQLSettings();
        EditorTest::TearDown();
    }
    // Runs action while a timer acts on the modal window it opens.
    template <typename Act>
    QString whileModal(QAction *action, Act act)
    {
        return whileModal([action] { action->trigger(); }, act);
    }
    template <typename Act>
    QString whileModal(const std::function<void()> &open, Act act)
    {
        QString title;
        // The zero-delay timer fires from inside the event loop of the modal window that open()
        // starts. It records that window's title and then runs act on it. If no modal window is
        // active when it fires, nothing is done and the title stays empty.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            title = modal->windowTitle();
            act(modal);
        });
        // open() returns only after the modal window has closed, so title is set by the time it is
        // returned.
        open();
        return title;
    }
    void focus(int row, int column)
    {
        // Making a cell current is what the actions' enabled states follow.
        window->DataList()->setCurrentIndex(window->DataList()->model()->index(row, column));
    }
    QString cell(int row, int column) const
    {
        QAbstractItemModel *model = window->DataList()->model();
        return model->data(model->index(row, column)).toString();
    }

    std::unique_ptr<Twnd_dorv_Main> main;
    Twnd_dorv_Table *window = nullptr;
};

TEST_F(TableEditorsTest, ActionsFollowTheFocusedCell)
{
    focus(0, 1);
    EXPECT_TRUE(window->acInsert->isEnabled());
    EXPECT_TRUE(window->acRecView->isEnabled());
    // Column 1 is name, which is not a BLOB, so the BLOB action is off there; on column 3, data,
    // it is on.
    EXPECT_FALSE(window->acBLOB->isEnabled());
    focus(0, 3);
    EXPECT_TRUE(window->acBLOB->isEnabled());
}

TEST_F(TableEditorsTest, EnterAndDoubleClickOpenTheEditors)
{
    auto close = [](QWidget *modal) { modal->close(); };
    focus(1, 1);
    // Return on a name cell opens the record editor for that row.
    EXPECT_EQ(whileModal([this] { QTest::keyClick(window->DataList(), Qt::Key_Return); }, close),
              QStringLiteral("Record Editor - [items]"));
    QTableView *grid = window->DataList();
    auto doubleClick = [grid](int row, int column) {
        const QModelIndex index = grid->model()->index(row, column);
        return [grid, index] {
            // The cell is scrolled into view first, so the center of its visual rectangle lies on
            // the viewport where the clicks are sent.
            grid->scrollTo(index);
            const QPoint at = grid->visualRect(index).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        };
    };
    EXPECT_EQ(whileModal(doubleClick(1, 1), close), QStringLiteral("Record Editor - [items]"));
    // A double-click opens the record editor on a name cell and the BLOB editor on a data cell.
    EXPECT_EQ(whileModal(doubleClick(1, 3), close), QStringLiteral("BLOB Editor - [main.items.data]"));
}

TEST_F(TableEditorsTest, BLOBEditorDeleteShowsAsBlobInTheGrid)
{
    focus(0, 3);
    const QString title = whileModal(window->acBLOB, [](QWidget *modal) {
        auto *editor = qobject_cast<Twnd_dorv_BLOBEdit *>(modal);
        ASSERT_NE(editor, nullptr);
        // acDelete leaves a zero-length BLOB in row 0, and the grid must then show "(blob)" in
        // that cell.
        editor->acDelete->trigger();
        editor->close();
    });
    EXPECT_EQ(title, QStringLiteral("BLOB Editor - [main.items.data]"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("(blob)"));
}

TEST_F(TableEditorsTest, EditAndInsertThroughTheRecordEditor)
{
    focus(1, 1);
    const QString title = whileModal(window->acRecView, [](QWidget *modal) {
        auto *dialog = qobject_cast<Tdlg_dorv_RecordView *>(modal);
        ASSERT_NE(dialog, nullptr);
        // The record editor opens with the focused column's field current.
        EXPECT_EQ(dialog->Inspector()->currentItem(), dialog->FieldItem(1));
        dialog->SetItemValue(1, QStringLiteral("renamed"));
        dialog->OKButton()->click();
    });
    EXPECT_EQ(title, QStringLiteral("Record Editor - [items]"));
    // OK writes the change, and the grid shows it without being reopened.
    EXPECT_EQ(cell(1, 1), QStringLiteral("renamed"));

    whileModal(window->acInsert, [](QWidget *modal) {
        auto *dialog = qobject_cast<Tdlg_dorv_RecordView *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->SetItemValue(1, QStringLiteral("inserted"));
        dialog->OKButton()->click();
    });
    // The fixture holds four rows, at indexes 0 to 3, so the inserted row is at index 4 and is
    // focused.
    EXPECT_EQ(window->DataList()->currentIndex().row(), 4) << "the new last row is focused";
    EXPECT_EQ(cell(4, 1), QStringLiteral("inserted"));
}

} // namespace
} // namespace dorvel::tools::test
