// A BLOB value read and written through the incremental BLOB interface, and the texts and
// pictures the BLOB editor reads from its bytes.
#include "blob_content.h"
#include "blob_store.h"

#include "sqlite_api.h"

#include "workspace_test_support.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

namespace dorvel::tools {
namespace {

using workspace::test::WorkspaceTest;

class BlobStoreTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
        exec(QStringLiteral("create table pics (id integer primary key, \"the \"\"data\"\"\" blob, tag blob);"
                            "create index pics_tag on pics(tag);"
                            "insert into pics values (1, x'0102FF', x'AA'), (2, null, x'BB');"));
    }
    TBlobAddress address(std::int64_t row, const QString &field = QStringLiteral("the \"data\"")) const
    {
        return {QStringLiteral("main"), QStringLiteral("pics"), field, row};
    }
    QByteArray stored(std::int64_t row, const QString &field = QStringLiteral("the \"data\"")) const
    {
        QByteArray bytes;
        EXPECT_TRUE(ReadBlob(dm->Connection(), address(row, field), bytes));
        return bytes;
    }
};

TEST_F(BlobStoreTest, ReadsWritesAndEmptiesAValue)
{
    EXPECT_EQ(stored(1), QByteArray("\x01\x02\xFF", 3));
    EXPECT_EQ(BlobSize(dm->Connection(), address(1)), 3);

    QString error;
    const QByteArray large(3 * 1024 * 1024 + 7, 'z');
    ASSERT_TRUE(WriteBlob(dm->Connection(), address(2), large, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(stored(2), large);

    ASSERT_TRUE(EmptyBlob(dm->Connection(), address(1), error)) << error.toStdString();
    EXPECT_EQ(stored(1), QByteArray());
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select typeof(\"the \"\"data\"\"\") from pics where id=1")).toText(),
              QStringLiteral("blob"))
        << "a zero-length BLOB, not NULL";
}

TEST_F(BlobStoreTest, ValuesThatCannotBeOpenedReadAsFailures)
{
    exec(QStringLiteral("create view v as select * from pics; create table nr (k text primary key, b blob) without rowid;"));
    QByteArray bytes("left over");
    EXPECT_FALSE(ReadBlob(dm->Connection(), address(99), bytes)) << "no such row";
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(ReadBlob(dm->Connection(), {QStringLiteral("main"), QStringLiteral("v"), QStringLiteral("tag"), 1}, bytes));
    EXPECT_FALSE(ReadBlob(dm->Connection(), {QStringLiteral("main"), QStringLiteral("nr"), QStringLiteral("b"), 1}, bytes));
    EXPECT_EQ(BlobSize(dm->Connection(), address(1, QStringLiteral("nothing"))), -1);
}

TEST_F(BlobStoreTest, AFailedWriteKeepsTheOldValue)
{
    // An indexed column cannot be opened for writing: the resize to zeros must be undone.
    QString error;
    EXPECT_FALSE(WriteBlob(dm->Connection(), address(1, QStringLiteral("tag")), QByteArray("new"), error));
    EXPECT_TRUE(error.startsWith(QLatin1String("BLOB update failed: "))) << error.toStdString();
    EXPECT_EQ(stored(1, QStringLiteral("tag")), QByteArray("\xAA", 1));

    // A row that is gone and a table that does not exist.
    EXPECT_FALSE(WriteBlob(dm->Connection(), address(42), QByteArray("x"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WriteBlob(dm->Connection(), {QStringLiteral("main"), QStringLiteral("nope"), QStringLiteral("b"), 1},
                           QByteArray("x"), error));
    EXPECT_TRUE(error.contains(QLatin1String("no such table"))) << error.toStdString();

    // The connection is left in autocommit mode after each failure.
    EXPECT_FALSE(dm->InTransaction());
}

TEST_F(BlobStoreTest, WritingInsideAScriptsTransactionKeepsItOpen)
{
    exec(QStringLiteral("begin"));
    QString error;
    ASSERT_TRUE(WriteBlob(dm->Connection(), address(1), QByteArray("abc"), error)) << error.toStdString();
    EXPECT_TRUE(dm->InTransaction());
    exec(QStringLiteral("rollback"));
    EXPECT_EQ(stored(1), QByteArray("\x01\x02\xFF", 3));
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
        EXPECT_EQ(reading.lossless, *c.reason == '\0');
        EXPECT_TRUE(reading.reason.contains(QLatin1String(c.reason))) << reading.reason.toStdString();
        if (!reading.lossless) {
            EXPECT_TRUE(reading.reason.startsWith(QLatin1String("Read-only: the value is not UTF-8 text")));
            continue;
        }
        QByteArray again;
        QString error;
        ASSERT_TRUE(TextBytes(reading.text, again, error));
        EXPECT_EQ(again.toHex(' ').toStdString(), c.bytes.toHex(' ').toStdString());
    }

    QByteArray bytes("left over");
    QString error;
    EXPECT_FALSE(TextBytes(QString(QChar(0xD800)), bytes, error)) << "a lone surrogate has no encoding";
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(error.isEmpty());

    EXPECT_EQ(FirstLineEnd(u"a\r\nb\nc"), QStringLiteral("\r\n"));
    EXPECT_EQ(FirstLineEnd(u"a\rb\r\n"), QStringLiteral("\r"));
    EXPECT_EQ(FirstLineEnd(u"a\nb\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(FirstLineEnd(u"none"), QStringLiteral("\n"));
    EXPECT_TRUE(IsRichText("{\\rtf1 x}"));
    EXPECT_FALSE(IsRichText(" {\\rtf1 x}"));
}

TEST(BlobContentTest, PicturesAreReadInTheReadersOrder)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "dorvel_record_data_tests";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        static QGuiApplication application(argc, argv);

    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char *format : {"png", "bmp", "jpeg"}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, format)) << format;
        const TPicture picture = ReadPicture(buffer.data());
        EXPECT_EQ(picture.format, QByteArray(format));
        EXPECT_EQ(picture.image.size(), QSize(7, 5));
    }
    EXPECT_FALSE(ReadPicture("plain text").valid());
    EXPECT_FALSE(ReadPicture(QByteArray("\x89PNG\r\n\x1a\n broken", 16)).valid());
}

} // namespace
} // namespace dorvel::tools
