// The fixture of the windows tests: the main window offscreen on a copy of the sample
// database, message boxes answered by the test, and helpers for the SQL editors.
#pragma once

#include "window_test_application.h"
#include "dlg_dorv_msgbox.h"
#include "dlg_dorv_prefs.h"
#include "file_type_registration.h"
#include "explorer_model.h"
#include "frm_dorv_object_explorer.h"
#include "line_number_margin.h"
#include "scintilla_result_sink.h"
#include "settings_ini.h"
#include "sql_history.h"
#include "wnd_dorv_history.h"
#include "wnd_dorv_main.h"
#include "database_files.h"
#include "wnd_dorv_query.h"

#include "batch_run.h"
#include "child_windows.h"
#include "mdi_button_group.h"
#include "message_boxes.h"
#include "open_handles.h"
#include "system_names.h"

#include "sqlite_api.h"

#include "main_window_fixture.h"
#include "workspace_test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

namespace dorvel::workspace::test {

inline QString readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The name of genre 1 as another connection reads it from the file: what is committed.
inline QString committedGenre(const QString &fileName)
{
    sqlite3 *other = nullptr;
    EXPECT_EQ(db::OpenDatabase(fileName, other), SQLITE_OK);
    const QString name = db::QueryValue(other, QStringLiteral("select Name from Genre where GenreId = 1")).toText();
    db::CloseDatabase(other);
    return name;
}

// The main-window fixture, built with an empty list, that also records every message box shown
// during a test.
class WindowsTest : public MainWindowFixture {
protected:
    WindowsTest() : MainWindowFixture({}) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Each box appends its caption and then its text, so messageTexts holds pairs: index 0 is
        // the first box's caption, index 1 its text, index 2 the next caption, and so on.
        SetMessageTextObserver([this](const QString &caption, const QString &text) { messageTexts << caption << text; });
    }
    void TearDown() override
    {
        // The observer captures this, so it is reset before the base tear-down; a box raised while
        // the main window goes away then no longer reaches this fixture.
        SetMessageTextObserver({});
        MainWindowFixture::TearDown();
    }

    // The buffer's text with time figures masked.
    static QString bufferText(const Twnd_dorv_Query *editor)
    {
        // Each line of the result buffer is masked on its own, and the lines are joined again with
        // "\n".
        return Masked(editor->Buffer()->text().split(QLatin1Char('\n')));
    }
    static void run(Twnd_dorv_Query *editor, const QString &script)
    {
        // The script replaces the editor's whole text before Execute, so nothing from an earlier
        // run is executed again.
        editor->Editor()->setText(script);
        editor->Execute();
    }
    void closeFrame(QWidget *child)
    {
        // The MDI frame that carries child is found by its widget and closed.
        for (QMdiSubWindow *frame : main->MdiArea()->subWindowList())
            if (frame->widget() == child)
                frame->close();
        // Lets the events queued by the close run before the test checks the window list.
        QApplication::processEvents();
    }
    QString focusedText() const
    {
        // Empty text when no explorer node has the focus.
        const TExplorerNode *node = main->Explorer()->FocusedNode();
        return node ? ExplorerNodeText(*node) : QString();
    }

    QStringList messageTexts;
};

} // namespace dorvel::workspace::test
