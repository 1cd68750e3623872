// The SQL editor window's actions, menus, find and replace, files and settings.
#include "wnd_dorv_query.h"
#include "wnd_dorv_export.h"
#include "window_actions.h"

#include "scintilla_result_sink.h"
#include "sql_settings.h"
#include "workspace_host.h"

#include "find_replace_dialog.h"
#include "toolbar_icons.h"
#include "message_boxes.h"

#include "dm_dorv_main.h"
#include "sql_text.h"
#include "text_helpers.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "atomic_file.h"

namespace dorvel::workspace {

// Creates every action through ui::AddWindowAction, puts them on the toolbar and on one shared
// menu, and connects their triggers. FToolBar, FTextFieldSize, FEditorWidget, FBuffer and FSink
// are all dereferenced here, so they must exist before this runs.
void Twnd_dorv_Query::buildActions()
{
    auto action = [this](const QString &text, const QKeySequence &key = QKeySequence()) {
        return ui::AddWindowAction(this, text, key);
    };
    FOpen = action(QStringLiteral("Open"));
    FSave = action(QStringLiteral("Save"));
    FExecute = action(QStringLiteral("Execute"), QKeySequence(Qt::CTRL | Qt::Key_E));
    FStop = action(QStringLiteral("Stop"), QKeySequence(Qt::Key_Escape));
    // Ctrl+Z undoes as everywhere on the desktop; Alt+Backspace stays a second Undo key, and
    // Ctrl+Shift+Z and Ctrl+Y redo.
    FUndo = action(QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // setShortcuts replaces the single key given when the action was made. Qt treats the first key
    // in the list as the primary one, so Ctrl+Z stays the key shown for Undo.
    FUndo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    FRedo = action(QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    FRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    FCopy = action(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    FCut = action(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    FPaste = action(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    FClearAll = action(QStringLiteral("Clear All"));
    FSelectAll = action(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    FFind = action(QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    FReplace = action(QStringLiteral("Replace..."), QKeySequence(Qt::CTRL | Qt::Key_R));
    FFindNext = action(QStringLiteral("Find next"), QKeySequence(Qt::Key_F3));
    FCollapseAll = action(QStringLiteral("Collapse All"));
    FExpandAll = action(QStringLiteral("Expand All"));
    FNormalMode = action(QStringLiteral("Normal"));
    FColumnMode = action(QStringLiteral("Column"));
    // The Normal and Column actions are not in an exclusive group. SetControls keeps them opposite
    // by setting both checks from the current editor's selection mode.
    FNormalMode->setCheckable(true);
    FColumnMode->setCheckable(true);
    FExport = action(QStringLiteral("Export..."));
    FSwitchPage = action(QStringLiteral("Switch page"), QKeySequence(Qt::Key_F12));
    FStopOnError = action(QStringLiteral("Stop executing on error"));
    FClearBuffer = action(QStringLiteral("Clear Result Buffer on execution"));
    FColumnFormat = action(QStringLiteral("Column format"));
    FCollapseResults = action(QStringLiteral("Collapse results  after execution"));
    // Each toggle runs settingsFromMarks, which reads all four checks, not only the one that
    // changed. The other three checks must therefore already match SQLSettings, and
    // marksFromSettings makes sure of that whenever a menu opens.
    for (QAction *mark : {FStopOnError, FClearBuffer, FColumnFormat, FCollapseResults}) {
        mark->setCheckable(true);
        connect(mark, &QAction::triggered, this, [this] { settingsFromMarks(); });
    }

    FToolBar->addAction(FOpen);
    FToolBar->addAction(FSave);
    FToolBar->addAction(FFind);
    FToolBar->addSeparator();
    FToolBar->addAction(FExecute);
    FToolBar->addAction(FStop);
    FToolBar->addSeparator();
    FToolBar->addAction(FExport);
    ui::GiveToolbarIcons(FToolBar);
    FToolBar->addWidget(new QLabel(QStringLiteral("  Text field default size: "), FToolBar));
    FToolBar->addWidget(FTextFieldSize);

    // One menu serves as the context menu of both the script editor and the result buffer. Its
    // editing actions act on current(), the editor of the visible page, not on the editor that was
    // right-clicked.
    FMenu = new QMenu(this);
    FMenu->addAction(FOpen);
    FMenu->addAction(FSave);
    FMenu->addSeparator();
    FMenu->addAction(FExecute);
    FMenu->addAction(FStop);
    FMenu->addSeparator();
    QMenu *edit = FMenu->addMenu(QStringLiteral("Edit"));
    for (QAction *item : {FUndo, FRedo, FCopy, FCut, FPaste, FClearAll, FSelectAll})
        edit->addAction(item);
    FMenu->addAction(FFind);
    FMenu->addAction(FReplace);
    FMenu->addAction(FFindNext);
    FMenu->addSeparator();
    FMenu->addAction(FCollapseAll);
    FMenu->addAction(FExpandAll);
    QMenu *selection = FMenu->addMenu(QStringLiteral("Selection Mode"));
    selection->addAction(FNormalMode);
    selection->addAction(FColumnMode);
    FSettingsMenu = FMenu->addMenu(QStringLiteral("Settings"));
    for (QAction *item : {FStopOnError, FClearBuffer, FColumnFormat, FCollapseResults})
        FSettingsMenu->addAction(item);
    FMenu->addSeparator();
    FMenu->addAction(FExport);
    // Enabled and checked states are only recomputed on demand. Opening the Settings submenu
    // reloads the marks, and opening the whole menu also reruns SetControls.
    connect(FSettingsMenu, &QMenu::aboutToShow, this, [this] { marksFromSettings(); });
    connect(FMenu, &QMenu::aboutToShow, this, [this] { marksFromSettings(); SetControls(); });
    for (QsciScintilla *editor : {FEditorWidget, FBuffer})
        connect(editor, &QWidget::customContextMenuRequested, this,
                [this, editor](const QPoint &at) { FMenu->popup(editor->mapToGlobal(at)); });

    // Asking the clipboard on every idle pass would wait on the clipboard's owner each time.
    auto clipboardChanged = [this] { FClipboardHasText = !QApplication::clipboard()->text().isEmpty(); };
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, clipboardChanged);
    // Run once now so the cached flag is right before the clipboard first changes.
    clipboardChanged();

    connect(FExecute, &QAction::triggered, this, &Twnd_dorv_Query::Execute);
    connect(FStop, &QAction::triggered, this, &Twnd_dorv_Query::Stop);
    // Export sends the selection, or else the caret's line, to the wizard under the name "SQL"
    // plus the window index, such as "SQL3". Text that is blank does nothing.
    connect(FExport, &QAction::triggered, this, [this] {
        // The selected text, else the caret line.
        int line = 0, index = 0;
        FEditorWidget->getCursorPosition(&line, &index);
        const QString sql = FEditorWidget->hasSelectedText() ? FEditorWidget->selectedText() : FEditorWidget->text(line);
        if (!db::IsBlank(sql))
            tools::ShowExportWizard(FDataModule, 0, QStringLiteral("SQL%1").arg(FWndIdx), sql, QString(), this);
    });
    connect(FOpen, &QAction::triggered, this, &Twnd_dorv_Query::openScript);
    connect(FSave, &QAction::triggered, this, &Twnd_dorv_Query::saveAs);
    connect(FUndo, &QAction::triggered, this, [this] { current()->undo(); });
    connect(FRedo, &QAction::triggered, this, [this] { current()->redo(); });
    connect(FCopy, &QAction::triggered, this, [this] { current()->copy(); });
    connect(FCut, &QAction::triggered, this, [this] { current()->cut(); });
    connect(FPaste, &QAction::triggered, this, [this] { current()->paste(); });
    // On the result page, Clear All empties the buffer through the sink. On the script page, it
    // clears the script text.
    connect(FClearAll, &QAction::triggered, this, [this] {
        if (current() == FBuffer)
            FSink->UpdateResult(QVariant(), euaClear);
        else
            FEditorWidget->clear();
    });
    connect(FSelectAll, &QAction::triggered, this, [this] { current()->selectAll(); });
    connect(FFind, &QAction::triggered, this, [this] { showFind(false); });
    connect(FReplace, &QAction::triggered, this, [this] { showFind(true); });
    connect(FFindNext, &QAction::triggered, this, &Twnd_dorv_Query::findNext);
    // Collapsing goes through the sink, which knows the result structure. Expanding simply drops
    // every fold in the buffer.
    connect(FCollapseAll, &QAction::triggered, this, [this] { FSink->CollapseAll(); });
    connect(FExpandAll, &QAction::triggered, this, [this] { FBuffer->clearFolds(); });
    // In Scintilla, selection mode 0 is stream selection and 1 is rectangular (column) selection.
    // SetControls runs afterwards so the checks and the toolbar button follow the new mode.
    connect(FNormalMode, &QAction::triggered, this,
            [this] { current()->SendScintilla(QsciScintilla::SCI_SETSELECTIONMODE, 0); SetControls(); });
    connect(FColumnMode, &QAction::triggered, this,
            [this] { current()->SendScintilla(QsciScintilla::SCI_SETSELECTIONMODE, 1); SetControls(); });
    // 1 - index swaps page 0 and page 1. Focus then moves to that page's editor, so typing goes
    // there.
    connect(FSwitchPage, &QAction::triggered, this, [this] {
        FPages->setCurrentIndex(1 - FPages->currentIndex());
        current()->setFocus();
    });
}

// Recomputes the enabled, visible and checked state of every action and toolbar button from three
// things: whether a query is running, whether there is a connection, and which page is current.
void Twnd_dorv_Query::SetControls()
{
    const bool executing = Executing();
    const bool open = FDataModule.Connection() != nullptr;
    QsciScintilla *editor = current();
    const bool scriptPage = editor == FEditorWidget;
    FExecute->setEnabled(open && !executing && editor);
    FStop->setEnabled(executing);
    FOpen->setEnabled(scriptPage && !executing);
    // Saving works on either page, except the result buffer while it is still being filled.
    FSave->setEnabled(editor && !(editor == FBuffer && executing));
    FFind->setEnabled(!executing);
    FReplace->setEnabled(!executing && scriptPage);
    FFindNext->setEnabled(!executing);
    int line = 0, index = 0;
    FEditorWidget->getCursorPosition(&line, &index);
    // Export needs a connection, no running query and the script page, plus a selection or a caret
    // line that is not empty after TrimControl.
    FExport->setEnabled(open && !executing && scriptPage
                        && (FEditorWidget->hasSelectedText() || !db::TrimControl(FEditorWidget->text(line)).isEmpty()));
    const bool selected = editor->hasSelectedText();
    FCopy->setEnabled(selected);
    FCut->setEnabled(selected && !editor->isReadOnly());
    // Uses the flag cached from the clipboard signal rather than asking the clipboard again.
    FPaste->setEnabled(!editor->isReadOnly() && FClipboardHasText);
    FUndo->setEnabled(editor->isUndoAvailable());
    FRedo->setEnabled(editor->isRedoAvailable());
    FClearAll->setEnabled(!executing);
    // Folding only applies to results, so these two items are hidden on the script page.
    FCollapseAll->setVisible(!scriptPage);
    FExpandAll->setVisible(!scriptPage);
    const bool columnMode = editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONMODE) == 1;
    FNormalMode->setChecked(!columnMode);
    FColumnMode->setChecked(columnMode);
    // Settings are locked while this window executes or while the host counts any running
    // execution. With no host, only this window's state counts.
    FSettingsMenu->menuAction()->setEnabled(!(FHost && FHost->ActiveExecutions() > 0) && !executing);
    // FormatType 1 is the value that settingsFromMarks stores for column format.
    FColumnFormatButton->setChecked(SQLSettings.FormatType == 1);
    FColumnSelectionButton->setChecked(columnMode);
    // The gutter counts as shown when margin 0 has any width.
    FGutterButton->setChecked(editor->marginWidth(0) > 0);
}

// Copies the global SQLSettings into the four checkable menu marks.
void Twnd_dorv_Query::marksFromSettings()
{
    FStopOnError->setChecked(SQLSettings.StopOnError);
    FClearBuffer->setChecked(SQLSettings.ClearBuffer);
    FColumnFormat->setChecked(SQLSettings.FormatType == 1);
    FCollapseResults->setChecked(SQLSettings.CollapseResults);
}

// Writes all four marks back into the global SQLSettings. Column format becomes FormatType 1,
// otherwise 0. SetControls then updates the column format toolbar button.
void Twnd_dorv_Query::settingsFromMarks()
{
    SQLSettings.FormatType = FColumnFormat->isChecked() ? 1 : 0;
    SQLSettings.StopOnError = FStopOnError->isChecked();
    SQLSettings.ClearBuffer = FClearBuffer->isChecked();
    SQLSettings.CollapseResults = FCollapseResults->isChecked();
    SetControls();
}

// Works only on the script page. Cancelling the dialog, or accepting it with no file chosen,
// leaves the script unchanged.
void Twnd_dorv_Query::openScript()
{
    if (current() != FEditorWidget)
        return;
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setNameFilters({QStringLiteral("SQL Scripts (*.sql)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadScript(dialog.selectedFiles().first());
}

// Saves the current page's text, whether the script or the result buffer, in the local 8-bit
// encoding. The script preselects the SQL filter and the buffer preselects the text filter, while
// the default suffix stays "sql". A failed write shows an error box.
void Twnd_dorv_Query::saveAs()
{
    QsciScintilla *editor = current();
    QFileDialog dialog(this, QStringLiteral("Save"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters{QStringLiteral("SQL Scripts (*.sql)"), QStringLiteral("Text files (*.txt)"),
                              QStringLiteral("All files (*)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(editor == FEditorWidget ? filters.at(0) : filters.at(1));
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    if (!FLastOpened.isEmpty())
        dialog.selectFile(FLastOpened);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    if (!WriteFileAtomically(dialog.selectedFiles().first(), editor->text().toLocal8Bit()))
        ui::ErrorBox(QStringLiteral("Cannot write %1.").arg(dialog.selectedFiles().first()));
}

// The dialog is created once and reused. AutoClose reads the setting at each call, so a changed
// setting takes effect without recreating the dialog.
void Twnd_dorv_Query::showFind(bool replace)
{
    if (!FFindDialog) {
        FFindDialog = new ui::TFindReplaceDialog(this);
        FFindDialog->AutoClose = [] { return SQLSettings.AutoCloseFRD; };
    }
    // Replace is offered only on the script page. From the result buffer, the dialog opens for
    // finding only.
    FFindDialog->Open(current(), replace && current() == FEditorWidget);
}

void Twnd_dorv_Query::findNext()
{
    // With no earlier search, Find next opens the Find dialog instead.
    if (!FFindDialog || !FFindDialog->HasSearch()) {
        showFind(false);
        return;
    }
    FFindDialog->SearchForward(current());
}

} // namespace dorvel::workspace
