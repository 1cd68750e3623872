// The main window offscreen for the window tests: a base that shows it over the test's data
// module with scripted answers to message boxes, and one on a copy of chinook for the tests of
// its conveniences.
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

// The main window offscreen over the test's data module. Message boxes are answered by the
// test: each box's text is kept in boxes, and a confirmation gets answerYes.
class MainWindowFixture : public WorkspaceTest {
protected:
    struct Options {
        bool openChinook = false;     // start with a copy of chinook open
        bool sqlEditorOnOpen = true;  // the setting that opens an SQL editor with a database
        bool answerYes = true;
    };
    explicit MainWindowFixture(Options options) : answerYes(options.answerYes), FOptions(options) {}

    void SetUp() override
    {
        windowTestApplication();
        WorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        SQLSettings = TSQLSettings();
        SQLSettings.OpenSQLE = FOptions.sqlEditorOnOpen;
        ui::SetBoxAnswerer([this](ui::TBoxKind kind, const QString &text, const QString &) {
            boxes << text;
            return kind == ui::TBoxKind::Confirm && answerYes;
        });
        main = std::make_unique<Twnd_dorv_Main>(*dm);
        main->show();
        if (FOptions.openChinook) {
            ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
        }
    }
    void TearDown() override
    {
        main.reset();
        ui::SetBoxAnswerer({});
        SQLSettings = TSQLSettings();
        WorkspaceTest::TearDown();
    }

    std::unique_ptr<Twnd_dorv_Main> main;
    QStringList boxes; // the texts of the message boxes shown
    bool answerYes;

private:
    Options FOptions;
};

class MainWindowTest : public MainWindowFixture {
protected:
    // openChinook: start with a copy of chinook open. Confirmations are answered No.
    explicit MainWindowTest(bool openChinook = true)
        : MainWindowFixture({.openChinook = openChinook, .sqlEditorOnOpen = true, .answerYes = false}),
          FOpenChinook(openChinook)
    {
    }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure() || !FOpenChinook)
            return;
        explorer = main->Explorer();
        ASSERT_NE(explorer, nullptr);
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

    Tfrm_dorv_ObjectExplorer *explorer = nullptr;

private:
    bool FOpenChinook;
};

} // namespace dorvel::workspace::test
