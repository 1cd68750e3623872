// Damaged databases through Dorvel's windows: each damaged copy (see damaged_copies.h) is
// opened in the main window as a user opens it, in a child process of its own: the explorer
// expanded with its counts, the database properties, the table window of every table the
// explorer lists with all its pages, the integrity check and a select on every table from the
// SQL editor, then everything closed. A crash is a signal, a hang a child that made no
// progress for 10 seconds; a failure must come with a message, and nothing may change the
// damaged file's bytes.
//
// The child is this program again, running DamagedDatabaseWindowChild.DrivesTheWindows on the
// copy named by DORVEL_DAMAGED_COPY (skipped without it): Qt starts only in the child.
#include "damaged_copies.h"

#include "main_window_fixture.h"
#include "dlg_dorv_msgbox.h"
#include "wnd_dorv_table.h"

#include "sql_text.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace dorvel::tools::test {
namespace {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;

constexpr const char *kCopyVariable = "DORVEL_DAMAGED_COPY";
constexpr const char *kSummary = "damaged copy: ";

// One line of progress for the parent, which counts a child silent for 10 s as hung.
void Progress(const QString &text)
{
    std::printf("| %s\n", qPrintable(text));
    std::fflush(stdout);
}

// The summary is one line for the parent: line breaks of messages become blanks.
QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.replace(QLatin1Char('\r'), QLatin1Char(' '));
}

class DamagedDatabaseWindowChild : public MainWindowTest {
protected:
    DamagedDatabaseWindowChild() : MainWindowTest(false) {}

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kCopyVariable))
            GTEST_SKIP() << "run by DamagedDatabaseWindows once per damaged copy";
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Yes to every question, as a user going ahead answers (the integrity check asks first).
        ui::SetBoxAnswerer([this](ui::TBoxKind kind, const QString &text, const QString &) {
            boxes << text;
            return kind == ui::TBoxKind::Confirm;
        });
        SetMessageTextObserver([this](const QString &caption, const QString &text) {
            boxes << caption + QStringLiteral(": ") + text.left(200);
        });
        // A dialog that waits for a person (the database properties, or anything unforeseen) is
        // closed as soon as it shows: the child must never wait.
        QObject::connect(&FDialogCloser, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            dialogs << modal->windowTitle();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        FDialogCloser.start(10);
    }
    void TearDown() override
    {
        FDialogCloser.stop();
        SetMessageTextObserver({});
        MainWindowTest::TearDown();
    }

    // Expands every node of the explorer below parent (tables and views read their columns).
    void expandAll(const QModelIndex &parent)
    {
        QAbstractItemModel *model = explorer->Model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (model->hasChildren(index)) {
                explorer->Tree()->expand(index);
                expandAll(index);
            }
        }
    }
    // The tables the explorer lists, with their database's number.
    QList<QPair<int, QString>> listedTables() const
    {
        QList<QPair<int, QString>> tables;
        const TExplorerModel *model = explorer->Model();
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const TExplorerNode *node = model->Node(index);
                if (node && node->Level == 2 && node->ObjectType == db::otTable)
                    tables << qMakePair(node->DBIndex, node->Name);
                else
                    walk(index);
            }
        };
        walk(QModelIndex());
        return tables;
    }
    // Opens the table's window as the explorer's Properties... does, shows each of its pages
    // (the data page painted) and closes it. What the window showed, for the summary.
    QString visitTable(int database, const QString &name)
    {
        if (!explorer->FocusNode(name, db::otTable))
            return QStringLiteral("%1: not in the explorer").arg(name);
        explorer->PropertiesAction()->trigger();
        const QString caption = dm->GetDatabase(database).Name + QLatin1Char('.') + name;
        auto *window = qobject_cast<Twnd_dorv_Table *>(main->FindChild(QLatin1String(TableKind), caption));
        if (!window)
            return QStringLiteral("%1: no window").arg(name);
        QString data;
        for (int page = 0; page < window->Pages()->count(); ++page) {
            window->Pages()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            if (page == Twnd_dorv_Table::pgData) {
                (void)window->grab();  // paints the visible cells
                data = window->StatusText();
            }
        }
        for (QMdiSubWindow *frame : main->MdiArea()->subWindowList())
            if (frame->widget() == window)
                frame->close();
        QCoreApplication::processEvents();
        return QStringLiteral("%1: %2").arg(name, data);
    }
    // Runs one script in the SQL editor; the count of its result lines and its messages.
    QString runInEditor(const QString &script)
    {
        Twnd_dorv_Query *editor = main->CurrentSQLEditor();
        editor->Editor()->setText(script);
        editor->Execute();
        QCoreApplication::processEvents();
        QStringList messages;
        for (int i = 0; i < editor->MessageList()->topLevelItemCount(); ++i)
            messages << editor->MessageList()->topLevelItem(i)->text(2);
        // The buffer's last line: the end of the result, or the engine's error.
        QsciScintilla *buffer = editor->Buffer();
        QString last;
        for (int line = buffer->lines() - 1; line >= 0 && last.isEmpty(); --line)
            last = buffer->text(line).trimmed();
        return QStringLiteral("%1 lines, last \"%2\"%3")
            .arg(buffer->lines())
            .arg(last.left(100), messages.isEmpty() ? QString() : QStringLiteral(", messages ") + messages.join(QLatin1Char('/')).left(160));
    }

    QStringList dialogs; // the titles of the dialogs that were closed

private:
    QTimer FDialogCloser;
};

TEST_F(DamagedDatabaseWindowChild, DrivesTheWindows)
{
    const QString file = qEnvironmentVariable(kCopyVariable);
    QStringList summary;
    Progress(QStringLiteral("open ") + file);
    if (!main->OpenDatabaseFile(file)) {
        std::printf("%sopen failed: %s\n", kSummary, qPrintable(OneLine(boxes.join(QLatin1Char('|')))));
        return;
    }
    explorer = main->Explorer();
    ASSERT_NE(explorer, nullptr);

    Progress(QStringLiteral("explorer"));
    expandAll(QModelIndex());
    waitForCounts();
    const QList<QPair<int, QString>> tables = listedTables();
    QStringList counts;
    for (const auto &table : tables)
        counts << explorer->Model()->FindNode(table.second, db::otTable).data().toString();
    summary << QStringLiteral("explorer: %1").arg(counts.join(QStringLiteral(", ")));

    Progress(QStringLiteral("properties"));
    explorer->FocusNode(dm->GetDatabase(0).Name, db::otDatabase);
    main->Action(QStringLiteral("Properties..."))->trigger();

    for (const auto &table : tables) {
        Progress(QStringLiteral("table window ") + table.second);
        summary << visitTable(table.first, table.second);
    }

    Progress(QStringLiteral("integrity check"));
    main->IntegrityCheck();
    summary << QStringLiteral("integrity check: ") + runInEditor(QStringLiteral("pragma integrity_check;"));
    for (const auto &table : tables) {
        Progress(QStringLiteral("select ") + table.second);
        const QString script = QStringLiteral("select * from %1.%2;")
                                   .arg(db::QuoteIdentifier(dm->GetDatabase(table.first).Name),
                                        db::QuoteIdentifier(table.second));
        summary << QStringLiteral("select %1: %2").arg(table.second, runInEditor(script));
    }

    Progress(QStringLiteral("close"));
    main->CloseAllDatabases();
    main->close();
    QCoreApplication::processEvents();
    summary << QStringLiteral("dialogs: ") + dialogs.join(QLatin1Char('|'));
    summary << QStringLiteral("boxes: ") + boxes.join(QLatin1Char('|'));
    std::printf("%sopened; %s\n", kSummary, qPrintable(OneLine(summary.join(QStringLiteral("; ")))));
}

// What the child said about its copy: the summary line, or the end of its output.
QByteArray ChildSummary(const QByteArray &output)
{
    const qsizetype at = output.lastIndexOf(kSummary);
    if (at < 0)
        return output.right(600);
    const qsizetype end = output.indexOf('\n', at);
    return output.mid(at + qsizetype(strlen(kSummary)), end < 0 ? -1 : end - at - qsizetype(strlen(kSummary)));
}

class DamagedDatabaseWindows : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabaseWindows, NoCrashNoHangAClearMessageAndTheBytesKept)
{
    const QByteArray original = ReadAll(QStringLiteral(DORVEL_CHINOOK_DB));
    ASSERT_GT(original.size(), 100) << DORVEL_CHINOOK_DB;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    int copies = 0;
    for (int index = 0; index < kDamagedCopies; ++index) {
        if (DamageOf(index) != GetParam())
            continue;
        ++copies;
        const DamagedCopy copy = MakeCopy(original, index, folder.path());
        SCOPED_TRACE(copy.database.toStdString());

        QByteArray output;
        const int code = RunProgram(self, {"--gtest_filter=DamagedDatabaseWindowChild.DrivesTheWindows"},
                                    {QByteArray(kCopyVariable) + '=' + QFile::encodeName(copy.database)},
                                    folder.path() + QStringLiteral("/child.txt"), output);
        const QByteArray found = ChildSummary(output);
        EXPECT_NE(code, -1) << "hang; the child's last steps:\n" << output.right(600).constData();
        EXPECT_NE(code, -2) << "crash; the child's last steps:\n" << output.right(600).constData();
        EXPECT_EQ(code, 0) << output.right(2000).constData();
        if (found.startsWith("open failed")) {
            EXPECT_GT(found.size(), qsizetype(strlen("open failed: "))) << "a failure says why";
        } else {
            EXPECT_TRUE(found.startsWith("opened")) << found.constData();
        }
        EXPECT_EQ(ReadAll(copy.checked), copy.bytes) << "the windows changed the damaged file";
        if (copy.database != copy.checked) {
            EXPECT_FALSE(QFileInfo::exists(copy.database)) << "opening made a database for a lone WAL";
        }
        std::printf("copy %d (%s): %s\n", index, DamageName(copy.damage), found.constData());
        // The next copy starts from a clean folder: nothing a child left may affect it.
        for (const QFileInfo &entry : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden))
            QFile::remove(entry.filePath());
    }
    EXPECT_GT(copies, 0);
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedDatabaseWindows,
                         ::testing::Values(Damage::Pages, Damage::Truncated, Damage::HeaderByte, Damage::Empty,
                                           Damage::WalWithoutDatabase, Damage::SchemaPages),
                         [](const ::testing::TestParamInfo<Damage> &info) { return std::string(DamageCaseName(info.param)); });

} // namespace
} // namespace dorvel::tools::test
