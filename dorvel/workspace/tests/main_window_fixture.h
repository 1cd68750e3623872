// The main window offscreen on a copy of chinook, for the tests of its conveniences.
#pragma once

#include "window_test_application.h"
#include "explorer_model.h"
#include "frm_dorv_object_explorer.h"
#include "sql_settings.h"
#include "wnd_dorv_main.h"
#include "wnd_dorv_query.h"

#include "message_boxes.h"

#include "workspace_test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QTest>
#include <QTreeView>

namespace dorvel::workspace::test {

class MainWindowTest : public WorkspaceTest {
protected:
    // openChinook: start with a copy of chinook open.
    explicit MainWindowTest(bool openChinook = true) : FOpenChinook(openChinook) {}

    void SetUp() override
    {
        windowTestApplication();
        WorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        SQLSettings = TSQLSettings();
        ui::SetBoxAnswerer([this](ui::TBoxKind, const QString &text, const QString &) {
            boxes << text;
            return false;
        });
        main = std::make_unique<Twnd_dorv_Main>(*dm);
        main->show();
        if (!FOpenChinook)
            return;
        ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
        explorer = main->Explorer();
        ASSERT_NE(explorer, nullptr);
    }
    void TearDown() override
    {
        main.reset();
        ui::SetBoxAnswerer({});
        SQLSettings = TSQLSettings();
        WorkspaceTest::TearDown();
    }

    QModelIndex focused(const QString &name, db::TObjectType type) const
    {
        EXPECT_TRUE(explorer->FocusNode(name, type)) << name.toStdString();
        return explorer->Tree()->currentIndex();
    }
    QString textOf(const QString &name, db::TObjectType type) const
    {
        return focused(name, type).data().toString();
    }
    void run(const QString &script) const
    {
        Twnd_dorv_Query *editor = main->SQLEditors().first();
        editor->Editor()->setText(script);
        editor->Execute();
    }
    // Waits for the counts under way; fails the test when they never end.
    void waitForCounts() const
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !explorer->CountsPending(); }, 20000));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Twnd_dorv_Main> main;
    Tfrm_dorv_ObjectExplorer *explorer = nullptr;
    QStringList boxes; // the texts of the message boxes shown

private:
    bool FOpenChinook;
};

} // namespace dorvel::workspace::test
