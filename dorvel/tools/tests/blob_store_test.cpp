// A BLOB value read and written through the incremental BLOB interface, and the texts and
// pictures the BLOB editor reads from its bytes.
#include "blob_content.h"
#include "blob_store.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include "workspace_test_support.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

namespace dorvel::tools {
namespace {

using workspace::test::WorkspaceTest;

// Each test gets a fresh workspace with main.db attached and a table pics. Its first BLOB column
// has a quoted name with a space and doubled quotes, and the BLOB column tag is indexed. Row 1
// holds three bytes and row 2 holds a NULL.
class BlobStoreTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // A fatal failure in the base set-up leaves no workspace to attach to, so the rest is
        // skipped.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
        // The column name is written here as an SQL identifier with its inner quotes doubled. The
        // helpers below pass the plain name, so quoting is left to the code under test.
        exec(QStringLiteral("create table pics (id integer primary key, \"the \"\"data\"\"\" blob, tag blob);"
                            "create index pics_tag on pics(tag);"
                            "insert into pics values (1, x'0102FF', x'AA'), (2, null, x'BB');"));
    }
    // Builds a rowid-based address that defaults to the awkward column of pics; the failure tests
    // name other tables and columns explicitly.
    TBlobAddress address(std::int64_t row, const QString &field = QStringLiteral("the \"data\""),
                         const QString &table = QStringLiteral("pics")) const
    {
        return BlobAddressByRowId(dm->Connection(), QStringLiteral("main"), table, field, row);
    }
    // Reads through the same incremental path that is under test. A failed read is only a
    // non-fatal expectation, so the caller still gets the bytes the read left behind.
    QByteArray stored(std::int64_t row, const QString &field = QStringLiteral("the \"data\"")) const
    {
        QByteArray bytes;
        EXPECT_TRUE(ReadBlob(dm->Connection(), address(row, field), bytes));
        return bytes;
    }
};

TEST_F(BlobStoreTest, ReadsWritesAndEmptiesAValue)
{
    // Row 1 was inserted as three bytes, so its size reports 3.
    EXPECT_EQ(stored(1), QByteArray("\x01\x02\xFF", 3));
    EXPECT_EQ(BlobSize(dm->Connection(), address(1)), 3);

    QString error;
    // Three MiB plus seven bytes, so the length is not a round multiple of any buffer size.
    const QByteArray large(3 * 1024 * 1024 + 7, 'z');
    // One address object serves both writes below, so the second write also checks that the first
    // one did not leave the address looking stale.
    TBlobAddress second = address(2);
    ASSERT_TRUE(WriteBlob(dm->Connection(), second, large, error)) << error.toStdString();
    // Success also leaves the error text empty.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(stored(2), large);
    // The address follows its own write: a second one is no change made elsewhere.
    ASSERT_TRUE(WriteBlob(dm->Connection(), second, QByteArray("again"), error)) << error.toStdString();
    EXPECT_EQ(stored(2), QByteArray("again"));

    TBlobAddress first = address(1);
    // Emptying keeps the storage class: the typeof check below tells a zero-length value apart
    // from NULL.
    ASSERT_TRUE(EmptyBlob(dm->Connection(), first, error)) << error.toStdString();
    EXPECT_EQ(stored(1), QByteArray());
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select typeof(\"the \"\"data\"\"\") from pics where id=1")).toText(),
              QStringLiteral("blob"))
        << "a zero-length BLOB, not NULL";
}

TEST_F(BlobStoreTest, ValuesThatCannotBeOpenedReadAsFailures)
{
    // A view and a WITHOUT ROWID table give addresses that rowid-based incremental access cannot
    // open.
    exec(QStringLiteral("create view v as select * from pics; create table nr (k text primary key, b blob) without rowid;"));
    QByteArray bytes("left over");
    // 99 is not a row id in pics.
    EXPECT_FALSE(ReadBlob(dm->Connection(), address(99), bytes)) << "no such row";
    // A failed read clears the output instead of keeping its previous contents.
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(ReadBlob(dm->Connection(), address(1, QStringLiteral("tag"), QStringLiteral("v")), bytes));
    EXPECT_FALSE(ReadBlob(dm->Connection(), address(1, QStringLiteral("b"), QStringLiteral("nr")), bytes));
    // A column that does not exist gives -1 rather than a size.
    EXPECT_EQ(BlobSize(dm->Connection(), address(1, QStringLiteral("nothing"))), -1);
}

TEST_F(BlobStoreTest, AFailedWriteKeepsTheOldValue)
{
    // An indexed column cannot be opened for writing: the resize to zeros must be undone.
    QString error;
    // tag is covered by the index pics_tag.
    TBlobAddress tag = address(1, QStringLiteral("tag"));
    EXPECT_FALSE(WriteBlob(dm->Connection(), tag, QByteArray("new"), error));
    EXPECT_TRUE(error.startsWith(QLatin1String("BLOB update failed: "))) << error.toStdString();
    // The value is still the single byte AA from set-up.
    EXPECT_EQ(stored(1, QStringLiteral("tag")), QByteArray("\xAA", 1));

    // A row that is gone and a table that does not exist.
    TBlobAddress gone = address(42);
    EXPECT_FALSE(WriteBlob(dm->Connection(), gone, QByteArray("x"), error));
    EXPECT_FALSE(error.isEmpty());
    TBlobAddress nowhere = address(1, QStringLiteral("b"), QStringLiteral("nope"));
    EXPECT_FALSE(WriteBlob(dm->Connection(), nowhere, QByteArray("x"), error));
    EXPECT_FALSE(error.isEmpty());

    // The connection is left in autocommit mode after each failure.
    EXPECT_FALSE(dm->InTransaction());
}

TEST_F(BlobStoreTest, WritingInsideAScriptsTransactionKeepsItOpen)
{
    // Opens an explicit transaction, as a script would, before the write.
    exec(QStringLiteral("begin"));
    QString error;
    TBlobAddress first = address(1);
    ASSERT_TRUE(WriteBlob(dm->Connection(), first, QByteArray("abc"), error)) << error.toStdString();
    // The write must not commit or end a transaction it did not start.
    EXPECT_TRUE(dm->InTransaction());
    exec(QStringLiteral("rollback"));
    // The rollback also undoes the written bytes, so they were part of the script's transaction.
    EXPECT_EQ(stored(1), QByteArray("\x01\x02\xFF", 3));
}

// The value lands in the row that was read, however the table addresses its rows.
TEST_F(BlobStoreTest, AValueIsWrittenToTheRowThatWasReadAndOnlyThere)
{
    // legacy has a real column named rowid that holds duplicate 5s, so that name cannot single out
    // a row. nr has no rowid at all. Each table must therefore be addressed by something else.
    exec(QStringLiteral("create table legacy(rowid int, name text, pic blob);"
                        "insert into legacy values (5, 'Anna', x'01'), (5, 'Bert', x'02'), (1, 'Carl', x'03');"
                        "create table nr(k text primary key, pic blob) without rowid;"
                        "insert into nr values ('a', x'0A'), ('b', x'0B');"));
    // One case per table: the key column and the SQL literal that pick the row to read and later
    // change.
    struct Case {
        const char *table;
        const char *keyColumn; // where the row to write is found
        const char *key;
    };
    const Case cases[] = {{"legacy", "name", "'Bert'"}, {"nr", "k", "'b'"}};
    for (const Case &c : cases) {
        const QString table = QLatin1String(c.table);
        db::TSQLiteFieldInfo fields;
        db::GetTableFields(dm->Connection(), QStringLiteral("main"), table, fields);
        // The identity describes how rows of this table are found. The row part starts empty and
        // is filled from the read below.
        TBlobAddress target{QStringLiteral("main"), table, QStringLiteral("pic"),
                            TRowIdentity::Of(dm->Connection(), QStringLiteral("main"), table, db::otTable, fields), {}};
        // The row as the table window reads it: its key, and the fingerprint of its shown values.
        sqlite3_stmt *stmt = nullptr;
        // The identity's own read statement, narrowed to one row, so the result columns come in
        // the layout the key and fingerprint expect.
        const QString read = target.identity.ReadStatement() + QStringLiteral(" where %1 = %2")
                                                                     .arg(QLatin1String(c.keyColumn), QLatin1String(c.key));
        ASSERT_EQ(db::SQLite().sqlite3_prepare_v2(dm->Connection(), read.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(db::SQLite().sqlite3_step(stmt), SQLITE_ROW);
        // The first KeyCount result columns are taken as the row's key.
        for (int k = 0; k < target.identity.KeyCount(); ++k)
            target.row.key.push_back(db::ColumnValue(stmt, k));
        // The fingerprint covers the columns after the key, up to FieldCount, so a later change to
        // pic is noticed.
        target.row.fingerprint = db::RowFingerprint(stmt, target.identity.KeyCount(), target.identity.FieldCount());
        db::SQLite().sqlite3_finalize(stmt);

        QByteArray bytes;
        ASSERT_TRUE(ReadBlob(dm->Connection(), target, bytes)) << c.table;
        // Both target rows hold one byte before the write.
        EXPECT_EQ(bytes.size(), 1);
        QString error;
        // A NUL and an FF around ASCII letters show the value is stored as raw bytes.
        ASSERT_TRUE(WriteBlob(dm->Connection(), target, QByteArray("\x00new\xFF", 5), error)) << error.toStdString();
        // Only the target row changes. For legacy ordered by name, Anna keeps 01, Bert gets the
        // new bytes and Carl keeps 03. For nr ordered by k, a keeps 0A and b gets the new bytes.
        EXPECT_EQ(db::QueryValue(dm->Connection(),
                                 QStringLiteral("select group_concat(hex(pic)) from (select pic from %1 order by %2)")
                                     .arg(table, QLatin1String(c.keyColumn)))
                      .toText(),
                  QLatin1String(c.table) == QLatin1String("nr") ? QStringLiteral("0A,006E6577FF")
                                                                : QStringLiteral("01,006E6577FF,03"))
            << c.table;

        // Changed elsewhere since: nothing is written.
        exec(QStringLiteral("update %1 set pic = x'EE' where %2 = %3").arg(table, QLatin1String(c.keyColumn), QLatin1String(c.key)));
        // The stored pic no longer matches the fingerprint taken at read time, so the write is
        // refused with the row-changed text.
        EXPECT_FALSE(WriteBlob(dm->Connection(), target, QByteArray("late"), error)) << c.table;
        EXPECT_EQ(error, RowChangedText());
        // Emptying the value is refused the same way.
        EXPECT_FALSE(EmptyBlob(dm->Connection(), target, error)) << c.table;
        // The outside update survives both refused calls.
        EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select hex(pic) from %1 where %2 = %3")
                                                       .arg(table, QLatin1String(c.keyColumn), QLatin1String(c.key)))
                      .toText(),
                  QStringLiteral("EE"));
    }
}

// A value keeps its storage class where it can: a text edited as text stays a text.
TEST_F(BlobStoreTest, ATextStaysATextWhenItsNewBytesAreOne)
{
    struct Case {
        // before is spliced into SQL as a literal, so the value's starting storage class comes
        // from that literal.
        const char *before;   // SQL of the stored value
        QByteArray bytes;     // written
        const char *type;     // typeof() afterwards
    };
    // A former text whose new bytes are valid UTF-8 stays text, and so does a text emptied to no
    // bytes. A former BLOB or NULL becomes a BLOB even for plain ASCII.
    const Case cases[] = {
        {"'old text'", "new text\n", "text"},
        {"'old text'", QByteArray("a\0b", 3), "text"},     // a NUL is text too
        {"'old text'", "\xFF\xFE", "blob"},                  // not UTF-8: a BLOB
        {"x'01'", "plain", "blob"},
        {"null", "plain", "blob"},
        {"'old text'", "", "text"},
    };
    for (const Case &c : cases) {
        // Each case rewrites row 2 first, so the cases do not affect one another.
        exec(QStringLiteral("update pics set \"the \"\"data\"\"\" = %1 where id = 2").arg(QLatin1String(c.before)));
        TBlobAddress value = address(2);
        QString error;
        ASSERT_TRUE(WriteBlob(dm->Connection(), value, c.bytes, error)) << c.before << ": " << error.toStdString();
        EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select typeof(\"the \"\"data\"\"\") from pics where id = 2")).toText(),
                  QLatin1String(c.type))
            << c.before;
        // Whatever the storage class, reading back yields exactly the written bytes, NULs
        // included.
        EXPECT_EQ(stored(2), c.bytes) << c.before;
    }
}

TEST(BlobContentTest, TextIsEditableOnlyWhenItsBytesComeBackUnchanged)
{
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason; // empty when the value reads losslessly
    } cases[] = {
        {"LF", "a\nb", ""},
        {"CR LF, CR, mixed", "a\r\nb\rc\n\r\n", ""},
        {"NULs", QByteArray("a\0\0b\0", 5), ""},
        {"byte order mark", "\xEF\xBB\xBFtext", ""},
        {"letters beyond ASCII", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
        {"empty", "", ""},
        {"a Latin-1 byte", QByteArray::fromHex("636166E90A6C696E6532000074726169"), "(byte E9 at offset 3 does not decode)"},
        {"a sequence cut at the end", "caf\xC3", "(byte C3 at offset 3 does not decode)"},
        {"an encoded surrogate", "x\xED\xA0\x80", "(byte ED at offset 1 does not decode)"},
        {"an overlong encoding", "\xC0\xAF", "(byte C0 at offset 0 does not decode)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TTextReading reading = ReadText(c.bytes);
        // An empty reason marks a lossless case. Otherwise the reading must not be lossless and
        // must name the offending byte and offset.
        EXPECT_EQ(reading.lossless, *c.reason == '\0');
        // Containing the empty string always holds, so this check only matters for the failing
        // cases.
        EXPECT_TRUE(reading.reason.contains(QLatin1String(c.reason))) << reading.reason.toStdString();
        if (!reading.lossless) {
            EXPECT_TRUE(reading.reason.startsWith(QLatin1String("Read-only: the value is not UTF-8 text")));
            continue;
        }
        QByteArray again;
        QString error;
        // Lossless means the decoded text encodes back to the very same bytes, so CR, CR LF, NULs
        // and a leading byte order mark all survive.
        ASSERT_TRUE(TextBytes(reading.text, again, error));
        // Compared as spaced hex strings so that a mismatch shows which byte differs.
        EXPECT_EQ(again.toHex(' ').toStdString(), c.bytes.toHex(' ').toStdString());
    }

    QByteArray bytes("left over");
    QString error;
    // 0xD800 on its own is an unpaired UTF-16 surrogate.
    EXPECT_FALSE(TextBytes(QString(QChar(0xD800)), bytes, error)) << "a lone surrogate has no encoding";
    // On failure the output is cleared, not left with its old contents.
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // The first line end found wins, with CR LF counted as one. A text with no line end gives LF.
    EXPECT_EQ(FirstLineEnd(u"a\r\nb\nc"), QStringLiteral("\r\n"));
    EXPECT_EQ(FirstLineEnd(u"a\rb\r\n"), QStringLiteral("\r"));
    EXPECT_EQ(FirstLineEnd(u"a\nb\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(FirstLineEnd(u"none"), QStringLiteral("\n"));
    // Rich text is recognised only when the marker starts at the very first byte; a single leading
    // space already fails.
    EXPECT_TRUE(IsRichText("{\\rtf1 x}"));
    EXPECT_FALSE(IsRichText(" {\\rtf1 x}"));
}

TEST(BlobContentTest, PicturesAreReadInTheReadersOrder)
{
    // Image readers here run under a GUI application. The offscreen platform lets it start without
    // a display, unless a platform is already chosen.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "dorvel_record_data_tests";
    static char *argv[] = {name, nullptr};
    // Only one application instance may exist; a static one lives until the process ends and
    // serves later runs too.
    if (!QGuiApplication::instance())
        static QGuiApplication application(argc, argv);

    // A 7 by 5 picture, odd on both sides, is encoded in memory into each format.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char *format : {"png", "bmp", "jpeg"}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, format)) << format;
        // The reader must name the format it recognised and decode the full size.
        const TPicture picture = ReadPicture(buffer.data());
        EXPECT_EQ(picture.format, QByteArray(format));
        EXPECT_EQ(picture.image.size(), QSize(7, 5));
    }
    EXPECT_FALSE(ReadPicture("plain text").valid());
    // A valid PNG signature followed by junk is still not a picture.
    EXPECT_FALSE(ReadPicture(QByteArray("\x89PNG\r\n\x1a\n broken", 16)).valid());
}

} // namespace
} // namespace dorvel::tools
