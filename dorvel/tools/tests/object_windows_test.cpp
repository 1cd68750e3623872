// The trigger window and the repair wizard offscreen, opened from the main window.
#include "window_test_application.h"
#include "wnd_dorv_main.h"
#include "wnd_dorv_trigger.h"
#include "dlg_dorv_repair.h"

#include "frm_dorv_object_explorer.h"
#include "message_boxes.h"
#include "property_list.h"
#include "sql_settings.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include "main_window_fixture.h"
#include "workspace_test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace dorvel::tools::test {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;
namespace {

// Opens no sample database and no SQL editor; each test opens what it needs.
class ObjectWindowsTest : public MainWindowFixture {
protected:
    ObjectWindowsTest() : MainWindowFixture({.openChinook = false, .sqlEditorOnOpen = false}) {}

    // A copy of the sample database with a table page garbled.
    QString damagedChinook(const QString &name) const
    {
        // The page size is read as a big-endian 16-bit number from bytes 16 and 17 of the header.
        // The whole page that holds a known track title is overwritten with 0xA5. For example, a
        // match at offset 1,234,567 with 4096-byte pages garbles page 301, bytes 1,232,896 to
        // 1,236,991.
        QFile sample(QStringLiteral(DORVEL_CHINOOK_DB));
        EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
        QByteArray bytes = sample.readAll();
        const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
        const qsizetype page = bytes.indexOf("Princess of the Dawn") / pageSize;
        for (qsizetype i = page * pageSize; i < (page + 1) * pageSize; ++i)
            bytes[i] = char(0xA5);
        QFile target(path(name));
        EXPECT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes);
        return target.fileName();
    }

};

// A trigger whose name holds a single quote: its table is found, the list holds one line.
TEST_F(ObjectWindowsTest, ATriggerWithAQuoteInItsNameShowsItsTable)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    exec(QStringLiteral("create trigger \"it's\" after insert on Genre begin select 1; end"));
    // SchemaChanged is called so that the explorer lists the new trigger before FocusNode looks
    // for it.
    main->SchemaChanged();
    ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("it's"), db::otTrigger));
    main->Explorer()->PropertiesAction()->trigger();
    // The window is found by its kind and the qualified name "main.it's".
    auto *window = qobject_cast<Twnd_dorv_Trigger *>(main->FindChild(QLatin1String(TriggerKind), QStringLiteral("main.it's")));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Lines(), QStringList{QStringLiteral("Table name=Genre")});
    ASSERT_EQ(window->ParList()->topLevelItemCount(), 1);
    EXPECT_EQ(window->ParList()->topLevelItem(0)->text(1), QStringLiteral("Table name"));
    EXPECT_EQ(window->ParList()->topLevelItem(0)->text(2), QStringLiteral("Genre"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("Count: 1"));
    EXPECT_TRUE(window->DDL()->text().contains(QStringLiteral("after insert on Genre")));
    EXPECT_TRUE(main->MdiArea()->activeSubWindow()->isMaximized());
    // The icon column does not sort, the others do.
    emit window->ParList()->header()->sectionClicked(0);
    EXPECT_EQ(window->ParList()->header()->sortIndicatorSection(), -1);
    emit window->ParList()->header()->sectionClicked(2);
    EXPECT_EQ(window->ParList()->header()->sortIndicatorSection(), 2);
    window->Pages()->setCurrentIndex(Twnd_dorv_Trigger::pgDDL);
    EXPECT_EQ(window->StatusText(), QStringLiteral("Line: 1   Col: 1   Lines: %1").arg(window->DDL()->lines()));
    // The same trigger again is the same window.
    main->ShowObjectProps(0, db::otTrigger, QStringLiteral("it's"));
    EXPECT_EQ(main->FindChild(QLatin1String(TriggerKind), QStringLiteral("main.it's")), window);
}

TEST_F(ObjectWindowsTest, TheWizardEnablesRepairOnlyForAChoice)
{
    {
        // Nothing attached: the file is the only way.
        Tdlg_dorv_Repair wizard(*dm);
        EXPECT_TRUE(wizard.BrowseButton()->isChecked());
        EXPECT_FALSE(wizard.DBList()->isEnabled());
        EXPECT_FALSE(wizard.RepairButton()->isEnabled());
        wizard.FileEdit()->setText(path(QStringLiteral("nosuch.db")));
        EXPECT_FALSE(wizard.RepairButton()->isEnabled());
        const QString file = copyChinook();
        wizard.FileEdit()->setText(file);
        EXPECT_TRUE(wizard.RepairButton()->isEnabled());
        EXPECT_TRUE(wizard.Mode());
        EXPECT_EQ(wizard.Text(), file);
    }
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook(QStringLiteral("first.sqlite"))));
    ASSERT_TRUE(main->AttachDatabaseFile(copyChinook(QStringLiteral("second.sqlite"))));
    Tdlg_dorv_Repair wizard(*dm);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Repair Wizard"));
    EXPECT_TRUE(wizard.SelectButton()->isChecked());
    EXPECT_FALSE(wizard.FileEdit()->isEnabled());
    // With two databases it starts in list mode. A row shows the file and its size in the current
    // locale plus " B". Choosing row 1 turns Repair on, with Mode() false and Text() "1".
    // Switching back to the file disables the list and Repair.
    ASSERT_EQ(wizard.DBList()->topLevelItemCount(), 2);
    EXPECT_EQ(wizard.DBList()->topLevelItem(1)->text(0), dm->GetDatabase(1).FileName);
    EXPECT_EQ(wizard.DBList()->topLevelItem(1)->text(1),
              QLocale().toString(QFileInfo(dm->GetDatabase(1).FileName).size()) + QStringLiteral(" B"));
    EXPECT_FALSE(wizard.RepairButton()->isEnabled());
    wizard.DBList()->setCurrentItem(wizard.DBList()->topLevelItem(1));
    EXPECT_TRUE(wizard.RepairButton()->isEnabled());
    EXPECT_FALSE(wizard.Mode());
    EXPECT_EQ(wizard.Text(), QStringLiteral("1"));
    wizard.BrowseButton()->setChecked(true);
    EXPECT_FALSE(wizard.DBList()->isEnabled());
    EXPECT_FALSE(wizard.RepairButton()->isEnabled());
}

// Without the shell beside the program or on PATH, the repair is not offered.
TEST_F(ObjectWindowsTest, TheRepairActionNeedsTheShell)
{
    EXPECT_TRUE(main->Action(QStringLiteral("Repair database..."))->isVisible());
    EXPECT_TRUE(main->Action(QStringLiteral("Repair database..."))->isEnabled());
    const QByteArray path = qgetenv("PATH");
    // PATH points at the test folder while a new main window is built and is restored right after.
    // The test expects the action to be hidden and disabled, which shows the shell is looked up
    // when the window is constructed.
    qputenv("PATH", folder.path().toLocal8Bit());
    main = std::make_unique<Twnd_dorv_Main>(*dm);
    main->show();
    qputenv("PATH", path);
    EXPECT_FALSE(main->Action(QStringLiteral("Repair database..."))->isVisible());
    EXPECT_FALSE(main->Action(QStringLiteral("Repair database..."))->isEnabled());
}

// The main window closes its connections on the file, repairs it behind the progress box and
// attaches every database again: the main one too, with the ones attached after it.
TEST_F(ObjectWindowsTest, RepairingAnOpenDatabaseAttachesItAgain)
{
    // The attached file is repaired first, then the main one. Each time there must still be two
    // databases, the file must be attached again (found by canonical path, since its index may
    // change), it must pass integrity_check and the explorer must show its alias.
    const QString first = damagedChinook(QStringLiteral("first damaged.sqlite"));
    const QString second = damagedChinook(QStringLiteral("second damaged.sqlite"));
    ASSERT_TRUE(main->OpenDatabaseFile(first));
    ASSERT_TRUE(main->AttachDatabaseFile(second));
    for (const QString &file : {second, first}) {
        SCOPED_TRACE(file.toStdString());
        const TRepairReport report = main->RepairFile(file);
        ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
        EXPECT_TRUE(QFile::exists(report.DamagedCopy));
        ASSERT_EQ(dm->DatabaseCount(), 2u);
        int index = -1;
        for (int i = 0; i < 2; ++i)
            if (QFileInfo(dm->GetDatabase(i).FileName).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
                index = i;
        ASSERT_GE(index, 0) << "the repaired file is attached again";
        const QString alias = dm->GetDatabase(index).Name;
        EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("pragma %1.integrity_check").arg(db::QuoteIdentifier(alias)))
                      .toText(),
                  QStringLiteral("ok"));
        EXPECT_TRUE(main->Explorer()->FocusNode(alias, db::otDatabase));
    }
}

// While a script runs, its statement keeps the file open in this process: no repair then.
TEST_F(ObjectWindowsTest, NoRepairWhileAScriptRuns)
{
    const QString file = damagedChinook(QStringLiteral("busy.sqlite"));
    ASSERT_TRUE(main->OpenDatabaseFile(file));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // ExecutionStarted and ExecutionFinished mark a script as running around the repair. The
    // repair must be refused with that reason, leaving the database open and the file's bytes
    // unchanged.
    main->ExecutionStarted();
    const TRepairReport report = main->RepairFile(file);
    main->ExecutionFinished();
    EXPECT_FALSE(report.Repaired);
    EXPECT_TRUE(report.Message().contains(QStringLiteral("a script is running"))) << report.Message().toStdString();
    EXPECT_EQ(dm->DatabaseCount(), 1u) << "the database stays open";
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

} // namespace
} // namespace dorvel::tools::test
