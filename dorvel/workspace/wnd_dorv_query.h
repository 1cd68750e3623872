// The SQL editor window: a script editor, a result buffer with its message list, and the
// commands that run the script through the executor.
#pragma once

#include "lm_form.h"
#include "sql_executor.h"

#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QsciAPIs;
class QsciScintilla;

namespace dorvel::ui {
class TFindReplaceDialog;
class TOmniBar;
}

namespace dorvel::workspace {

class TScintillaResultSink;
class TSQLCompletion;
class TSQLHistory;
class TWorkspaceHost;

class Twnd_dorv_Query : public ui::TLMForm {
    Q_OBJECT
public:
    Twnd_dorv_Query(db::Tdm_dorv_Main &dataModule, TSQLHistory &history, TWorkspaceHost *host,
                    ui::TLayoutManagerINIStorage *storage, QWidget *parent = nullptr);
    ~Twnd_dorv_Query() override;

    // The editor number: renames the window (unless executing) and loads "Dorvel.sql<n>".
    void SetWndIdx(int number);
    int WndIdx() const { return FWndIdx; }
    QString ScriptFileName() const { return FHFN; }

    bool Executing() const { return FExecutor->Executing(); }
    // True from the start of an execution until its executor has returned, also after Stop:
    // the window must not go away while its executor is on the stack.
    bool Running() const { return FRunning; }
    // Runs the selection, or the whole script (what Ctrl+E does).
    void Execute();
    void Stop();
    // Writes the script to its file (failures ignored).
    void SaveContent();
    void SetControls();
    // The frame that shows this window (its header bar follows the frame's state).
    void AttachFrame(QMdiSubWindow *frame);
    // Loads a script file into the script editor; false when it cannot be read.
    bool LoadScript(const QString &fileName);
    // Appends a statement as the explorer's Statement... does: an empty line before it when
    // the script has text, the text at the start of the line after the last, an empty line after.
    void AppendStatement(const QString &text);

    // The words the script editor completes (shared, owned by the main window; may be null).
    // Called again after the schema changed: the editor's word list is rebuilt.
    void SetCompletion(const TSQLCompletion *completion);
    // What completion offers at the caret now (forced: as Ctrl+Space asks, before two characters).
    QStringList CompletionCandidates(bool forced) const;
    // Shows the completion list at the caret: the columns after "name.", else the words.
    void ShowCompletion(bool forced);

    QsciScintilla *Editor() const { return FEditorWidget; }
    QsciScintilla *Buffer() const { return FBuffer; }
    QTreeWidget *MessageList() const { return FList; }
    QTabWidget *Pages() const { return FPages; }
    TScintillaResultSink *Sink() const { return FSink.get(); }
    QString StatusText() const;
    QString LineStatusText() const;
    QMenu *ContextMenu() const { return FMenu; }
    QAction *ExecuteAction() const { return FExecute; }
    QAction *StopAction() const { return FStop; }
    QMenu *SettingsMenu() const { return FSettingsMenu; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void LayoutRestored() override;
    void LayoutSaving() override;

private:
    void buildActions();
    void buildControls();
    void setupCompletion();
    // Stops a preparation of the completion list that is under way (it runs on a thread).
    void stopCompletionPreparation();
    void insertCompletion(const QString &word);
    QsciScintilla *current() const;
    void updateStatusLine();
    void setStatus(const QString &text);
    void openScript();
    void saveAs();
    void showFind(bool replace);
    void findNext();
    void settingsClicked();
    void settingsFromMarks();
    void marksFromSettings();

    db::Tdm_dorv_Main &FDataModule;
    TWorkspaceHost *FHost;
    int FWndIdx = 0;
    QString FHFN;
    QString FLastOpened;
    bool FClipboardHasText = false;
    bool FRunning = false;

    ui::TOmniBar *FOmniBar;
    QToolBar *FToolBar;
    QTabWidget *FPages;
    QsciScintilla *FEditorWidget;
    QsciScintilla *FBuffer;
    QSplitter *FResultSplitter;
    QTreeWidget *FList;
    QSpinBox *FTextFieldSize;
    QLabel *FLinePanel;
    QLabel *FStatusPanel;
    QToolButton *FColumnFormatButton, *FColumnSelectionButton, *FGutterButton;
    QMenu *FMenu;
    QMenu *FSettingsMenu;
    QAction *FOpen, *FSave, *FFind, *FReplace, *FFindNext, *FExecute, *FStop, *FExport;
    QAction *FUndo, *FRedo, *FCopy, *FCut, *FPaste, *FClearAll, *FSelectAll;
    QAction *FCollapseAll, *FExpandAll, *FNormalMode, *FColumnMode, *FSwitchPage;
    QAction *FStopOnError, *FClearBuffer, *FColumnFormat, *FCollapseResults;
    QPointer<ui::TFindReplaceDialog> FFindDialog;

    const TSQLCompletion *FCompletion = nullptr;
    QsciAPIs *FAPIs = nullptr;

    std::unique_ptr<TScintillaResultSink> FSink;
    std::unique_ptr<TSQLExecutor> FExecutor;
};

} // namespace dorvel::workspace
