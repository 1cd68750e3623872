// The BLOB editor offscreen over a table of values of every kind: a picture, a text, a rich
// text, a row with NULLs and a BLOB in an indexed column. Message boxes are answered by the test:
// each box's text is kept in boxes, and a confirmation gets answerYes (or what answer says).
#pragma once

#include "window_test_application.h"
#include "blob_store.h"
#include "dlg_dorv_record_view.h"
#include "wnd_dorv_blob_edit.h"

#include "message_boxes.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include "workspace_test_support.h"

#include <QBuffer>
#include <QImage>

#include <functional>
#include <memory>

namespace dorvel::tools::test {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;

inline QByteArray pngBytes()
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return buffer.data();
}

class EditorTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        windowTestApplication();
        WorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::SetBoxAnswerer([this](ui::TBoxKind kind, const QString &text, const QString &) {
            boxes << text;
            if (kind != ui::TBoxKind::Confirm)
                return false;
            return answer ? answer(text) : answerYes;
        });
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
        exec(QStringLiteral("create table items (id integer primary key autoincrement, name text not null, qty integer,"
                            " data blob, tag blob); create index items_tag on items(tag);"
                            "create view items_view as select * from items;"));
        store(1, QStringLiteral("picture"), pngBytes());
        store(2, QStringLiteral("text"), QByteArray("line one\nline two"));
        store(3, QStringLiteral("rich"), QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold caf\\'e9}}"));
        exec(QStringLiteral("insert into items (id, name, qty, data, tag) values (4, 'nulls', null, x'0102FF', x'AA')"));
    }
    void TearDown() override
    {
        ui::SetBoxAnswerer({});
        WorkspaceTest::TearDown();
    }
    void store(int id, const QString &name, const QByteArray &bytes)
    {
        sqlite3_stmt *stmt = nullptr;
        const auto &api = db::SQLite();
        ASSERT_EQ(api.sqlite3_prepare_v2(dm->Connection(), "insert into items (id, name, data) values (?, ?, ?)", -1, &stmt, nullptr), SQLITE_OK);
        api.sqlite3_bind_int(stmt, 1, id);
        const QByteArray utf8 = name.toUtf8();
        api.sqlite3_bind_text(stmt, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        api.sqlite3_bind_blob(stmt, 3, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(api.sqlite3_step(stmt), SQLITE_DONE);
        api.sqlite3_finalize(stmt);
    }
    QByteArray stored(int id, const char *field = "data") const
    {
        QByteArray bytes;
        ReadBlob(dm->Connection(),
                 BlobAddressByRowId(dm->Connection(), QStringLiteral("main"), QStringLiteral("items"),
                                    QString::fromLatin1(field), id),
                 bytes);
        return bytes;
    }
    // The record editor's row: the row with that row id as it is now, or a new one (-1).
    TRecordTarget target(std::int64_t id, const QString &table = QStringLiteral("items")) const
    {
        const TBlobAddress address = BlobAddressByRowId(dm->Connection(), QStringLiteral("main"), table, QString(), id);
        return TRecordTarget{address.identity, id == -1 ? TRowRef() : address.row, id};
    }
    std::unique_ptr<Twnd_dorv_BLOBEdit> editor(int id, const char *field = "data")
    {
        auto made = std::make_unique<Twnd_dorv_BLOBEdit>(*dm, nullptr);
        made->SetBLOBField(0, QStringLiteral("items"), QString::fromLatin1(field), id);
        made->show();
        return made;
    }
    db::TSQLiteFieldInfo fields(int id)
    {
        db::TSQLiteFieldInfo info;
        db::GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("items"), info);
        for (db::TSQLiteField &field : info) {
            // The text as stored (a query's text would be trimmed), as the table window reads it.
            const QByteArray value = QByteArray::fromHex(
                scalar(QStringLiteral("select hex(\"%1\") from items where id=%2").arg(field.fieldName).arg(id)).toLatin1());
            field.isNull = db::QueryValue(dm->Connection(), QStringLiteral("select \"%1\" is null from items where id=%2")
                                                                .arg(field.fieldName)
                                                                .arg(id))
                               .toText() == QLatin1String("1");
            field.Value = field.isNull ? QString() : QString::fromUtf8(value);
        }
        return info;
    }
    QString scalar(const QString &sql) const
    {
        return db::QueryValue(dm->Connection(), sql).toText();
    }

    QStringList boxes;
    bool answerYes = true;
    std::function<bool(const QString &)> answer; // when set, answers each confirmation by its text
};

} // namespace dorvel::tools::test
