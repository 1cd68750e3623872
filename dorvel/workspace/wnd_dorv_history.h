// The SQL history window: the shared history, read-only, newest entry first.
#pragma once

#include "lm_form.h"

#include <QPointer>

class QAction;
class QLabel;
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStatus();
    bool activeChild() const;

    TSQLHistory &FHistory;
    ui::TOmniBar *FOmniBar;
    QsciScintilla *FText;
    QLabel *FStatus;
    QMenu *FMenu;
    QAction *FClear, *FSelectAll, *FCopy, *FFind, *FFindNext, *FNormal, *FColumn;
    QPointer<ui::TFindReplaceDialog> FFindDialog;
};

} // namespace dorvel::workspace
