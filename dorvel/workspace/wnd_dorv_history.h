// The SQL history window: the shared history, read-only, newest entry first; a filter over
// the statements' text and database, and an entry's statement sent to the current SQL editor.
#pragma once

#include "lm_form.h"

#include <QPointer>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenu;
class QsciScintilla;

namespace dorvel::ui {
class TFindReplaceDialog;
class TOmniBar;
}

namespace dorvel::workspace {

class TSQLHistory;

class Twnd_dorv_History : public ui::TLMForm {
    Q_OBJECT
public:
    Twnd_dorv_History(TSQLHistory &history, ui::TLayoutManagerINIStorage *storage, QWidget *parent = nullptr);

    // Shows the lines of a new entry at the top.
    void EntryAdded(const QStringList &entry);
    // Clear: asks "Clear SQL history?"; on Yes empties the window, the history and its file.
    void Clear();
    void AttachFrame(QMdiSubWindow *frame);

    QsciScintilla *Text() const { return FText; }
    QString StatusText() const;
    QMenu *ContextMenu() const { return FMenu; }
    QAction *CopyToEditorAction() const { return FToEditor; }
    QLineEdit *FilterText() const { return FFilterText; }
    QComboBox *FilterDatabase() const { return FFilterDatabase; }

    // The statement, exactly as it ran, of the entry that holds line (of the lines shown);
    // empty when none.
    QString StatementAt(int line) const;
    // Shows the entries that hold the filter's text and database (all when both are blank).
    void ApplyFilter();

signals:
    // Double-click or "Copy to SQL Editor" on an entry: its statement for the current editor.
    void statementRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStatus();
    // The history's lines that the window shows: all, or those the filter keeps.
    const QStringList &shownLines() const;
    bool filtered() const;
    bool activeChild() const;

    TSQLHistory &FHistory;
    ui::TOmniBar *FOmniBar;
    QsciScintilla *FText;
    QLabel *FStatus;
    QMenu *FMenu;
    QLineEdit *FFilterText;
    QComboBox *FFilterDatabase;
    QAction *FToEditor;
    QAction *FClear, *FSelectAll, *FCopy, *FFind, *FFindNext, *FNormal, *FColumn;
    QPointer<ui::TFindReplaceDialog> FFindDialog;
    QStringList FFilteredLines;
};

} // namespace dorvel::workspace
