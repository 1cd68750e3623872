// The SQL history window.
#include "wnd_dorv_history.h"
#include "window_actions.h"

#include "history_entries.h"
#include "line_number_margin.h"
#include "sql_history.h"
#include "sql_settings.h"

#include "find_replace_dialog.h"
#include "message_boxes.h"
#include "omni_bar.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

namespace dorvel::workspace {

// Builds, from top to bottom, the omni bar, the filter bar, the read-only SQL text and a status
// bar, and fills the text and the database list from the history's lines.
Twnd_dorv_History::Twnd_dorv_History(TSQLHistory &history, ui::TLayoutManagerINIStorage *storage, QWidget *parent)
    : ui::TLMForm(storage, QStringLiteral("wnd_dorv_History"), parent), FHistory(history)
{
    // Closing the window also destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FOmniBar = new ui::TOmniBar(this);
    layout->addWidget(FOmniBar);
    auto *filterBar = new QWidget(this);
    auto *filterLayout = new QHBoxLayout(filterBar);
    filterLayout->setContentsMargins(2, 2, 2, 2);
    FFilterText = new QLineEdit(filterBar);
    FFilterText->setPlaceholderText(QStringLiteral("Filter statements"));
    FFilterText->setClearButtonEnabled(true);
    FFilterDatabase = new QComboBox(filterBar);
    // The database box is editable and never inserts what is typed: a typed name filters without
    // becoming an item, and the placeholder shows while it is blank.
    FFilterDatabase->setEditable(true);
    FFilterDatabase->setInsertPolicy(QComboBox::NoInsert);
    FFilterDatabase->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FFilterDatabase->setMinimumContentsLength(16);
    FFilterDatabase->lineEdit()->setPlaceholderText(QStringLiteral("All databases"));
    // The statement filter gets two parts of the bar's width for each part the database box gets.
    filterLayout->addWidget(FFilterText, 2);
    filterLayout->addWidget(FFilterDatabase, 1);
    layout->addWidget(filterBar);
    FText = new QsciScintilla(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    auto *lexer = new QsciLexerSQL(FText);
    lexer->setFont(font);
    FText->setUtf8(true);
    FText->setLexer(lexer);
    FText->setMarginType(0, QsciScintilla::NumberMargin);
    ui::ShowLineNumbers(FText, true);
    ui::FitLineNumbersToLineCount(FText);
    FText->setMarginLineNumbers(0, true);
    // The text is set before the editor turns read-only; every later update lifts read-only around
    // the change.
    FText->setText(HistoryDisplayText(history.Lines()));
    FText->setReadOnly(true);
    FFilterDatabase->addItems(HistoryDatabases(history.Lines()));
    // No database is selected, so filtered() starts false and every entry is shown.
    FFilterDatabase->setCurrentIndex(-1);
    FText->setContextMenuPolicy(Qt::CustomContextMenu);
    // The event filter takes the Escape key before the editor gets it.
    FText->installEventFilter(this);
    layout->addWidget(FText, 1);
    setFocusProxy(FText);
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    FStatus = new QLabel(status);
    status->addWidget(FStatus, 1);
    layout->addWidget(status);

    auto action = [this](const QString &text, const QKeySequence &key = QKeySequence()) {
        return ui::AddWindowAction(this, text, key);
    };
    FToEditor = action(QStringLiteral("Copy to SQL Editor"));
    FClear = action(QStringLiteral("Clear"));
    FSelectAll = action(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    FCopy = action(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    FFind = action(QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    FFindNext = action(QStringLiteral("Find next"), QKeySequence(Qt::Key_F3));
    FNormal = action(QStringLiteral("Normal"));
    FColumn = action(QStringLiteral("Column"));
    // Both modes are checkable; their check marks are set from the editor each time the menu
    // opens.
    FNormal->setCheckable(true);
    FColumn->setCheckable(true);
    FMenu = new QMenu(this);
    FMenu->addAction(FToEditor);
    FMenu->addSeparator();
    for (QAction *item : {FClear, FSelectAll, FCopy, FFind, FFindNext})
        FMenu->addAction(item);
    QMenu *selection = FMenu->addMenu(QStringLiteral("Selection Mode"));
    selection->addAction(FNormal);
    selection->addAction(FColumn);

    connect(FText, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Scintilla selection mode 1 is rectangular selection, shown here as "Column".
        const bool column = FText->SendScintilla(QsciScintilla::SCI_GETSELECTIONMODE) == 1;
        FNormal->setChecked(!column);
        FColumn->setChecked(column);
        FCopy->setEnabled(FText->hasSelectedText());
        // The entry under the mouse is the one sent.
        const long position = FText->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINTCLOSE, at.x(), at.y());
        // The result is -1 when no character is near the point; the cursor is then left where it
        // was, and its own line is used.
        int line = 0, index = 0;
        if (position >= 0) {
            FText->lineIndexFromPosition(int(position), &line, &index);
            FText->setCursorPosition(line, index);
        }
        FText->getCursorPosition(&line, &index);
        // "Copy to SQL Editor" is enabled only when the line belongs to an entry.
        FToEditor->setEnabled(!StatementAt(line).isEmpty());
        FMenu->popup(FText->mapToGlobal(at));
    });
    connect(FToEditor, &QAction::triggered, this, [this] {
        int line = 0, index = 0;
        // The line under the cursor, which the menu handler has moved to the clicked entry.
        FText->getCursorPosition(&line, &index);
        const QString statement = StatementAt(line);
        if (!statement.isEmpty())
            emit statementRequested(statement);
    });
    // Of the double-click's position, line and modifiers, only the line is used.
    connect(FText, &QsciScintilla::SCN_DOUBLECLICK, this, [this](int, int line, int) {
        const QString statement = StatementAt(line);
        if (!statement.isEmpty())
            emit statementRequested(statement);
    });
    // Any change to either filter rebuilds the shown text.
    connect(FFilterText, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(FFilterDatabase, &QComboBox::currentTextChanged, this, [this] { ApplyFilter(); });
    connect(FClear, &QAction::triggered, this, &Twnd_dorv_History::Clear);
    // Select All and Copy act only when activeChild is true, so only the active history frame
    // responds.
    connect(FSelectAll, &QAction::triggered, this, [this] { if (activeChild()) FText->selectAll(); });
    connect(FCopy, &QAction::triggered, this, [this] { if (activeChild() && FText->hasSelectedText()) FText->copy(); });
    connect(FFind, &QAction::triggered, this, [this] {
        if (!activeChild())
            return;
        // The dialog is made on the first Find and kept in a QPointer, which becomes null if the
        // dialog is destroyed, so a new one is made then.
        if (!FFindDialog) {
            FFindDialog = new ui::TFindReplaceDialog(this);
            // The setting is read each time the dialog asks, so a change in the preferences
            // applies at once.
            FFindDialog->AutoClose = [] { return SQLSettings.AutoCloseFRD; };
        }
        FFindDialog->Open(FText, false, false);
    });
    connect(FFindNext, &QAction::triggered, this, [this] {
        // Find next does nothing until a search has been set up in the dialog.
        if (FFindDialog && FFindDialog->HasSearch())
            FFindDialog->SearchForward(FText);
    });
    connect(FNormal, &QAction::triggered, this, [this] { FText->SendScintilla(QsciScintilla::SCI_SETSELECTIONMODE, 0); });
    connect(FColumn, &QAction::triggered, this, [this] { FText->SendScintilla(QsciScintilla::SCI_SETSELECTIONMODE, 1); });
    connect(FText, &QsciScintilla::cursorPositionChanged, this, [this] { updateStatus(); });
    connect(FText, &QsciScintilla::textChanged, this, [this] { updateStatus(); });
    updateStatus();
}

bool Twnd_dorv_History::activeChild() const
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Outside an MDI area the window counts as active.
    if (!frame || !frame->mdiArea())
        return true;
    return frame->mdiArea()->activeSubWindow() == frame;
}

void Twnd_dorv_History::AttachFrame(QMdiSubWindow *frame)
{
    FOmniBar->Attach(frame);
}

const QStringList &Twnd_dorv_History::shownLines() const
{
    // The filtered list is a member, so the returned reference stays valid after the call.
    return filtered() ? FFilteredLines : FHistory.Lines();
}

QString Twnd_dorv_History::StatementAt(int line) const
{
    // From the history's own lines: what the window shows is made readable, not exact.
    return HistoryStatementAt(shownLines(), line);
}

bool Twnd_dorv_History::filtered() const
{
    // Text made only of whitespace counts as blank in both fields.
    return !FFilterText->text().trimmed().isEmpty() || !FFilterDatabase->currentText().trimmed().isEmpty();
}

void Twnd_dorv_History::ApplyFilter()
{
    // The filter always runs over the full history, never over an earlier filtered result.
    FFilteredLines = filtered() ? FilterHistory(FHistory.Lines(), FFilterText->text(), FFilterDatabase->currentText())
                                : QStringList();
    // Scintilla ignores setText on a read-only document, so read-only is lifted just for the
    // change.
    FText->setReadOnly(false);
    FText->setText(HistoryDisplayText(shownLines()));
    FText->setReadOnly(true);
}

void Twnd_dorv_History::EntryAdded(const QStringList &entry)
{
    // value(0) gives an empty entry when nothing splits out, so its database is empty and the list
    // stays as it is.
    const THistoryEntry added = SplitHistoryEntries(entry).value(0);
    if (!added.Database.isEmpty() && FFilterDatabase->findText(added.Database) < 0) {
        const QString current = FFilterDatabase->currentText();
        // Adding an item to an empty editable box selects it and replaces the typed text; signals
        // are blocked, and the typed text is restored, so the filter stays as the user left it and
        // ApplyFilter does not run.
        FFilterDatabase->blockSignals(true);
        FFilterDatabase->addItem(added.Database);
        FFilterDatabase->setCurrentIndex(-1);
        FFilterDatabase->setEditText(current);
        FFilterDatabase->blockSignals(false);
    }
    // With a filter set, the new entry may or may not match, so the whole shown text is rebuilt.
    if (filtered()) {
        ApplyFilter();
        return;
    }
    // The history has the entry at its top already: the text follows it.
    FText->setReadOnly(false);
    // A newline is added only when older text is below; into an empty window the entry goes in
    // with no trailing newline.
    FText->insertAt(HistoryDisplayText(entry) + (FText->length() == 0 ? QString() : QStringLiteral("\n")), 0, 0);
    FText->setReadOnly(true);
}

void Twnd_dorv_History::Clear()
{
    // When the answer is not Yes, nothing changes.
    if (!ui::ConfirmBox(QStringLiteral("Clear SQL history?")))
        return;
    FText->setReadOnly(false);
    FText->clear();
    FText->setReadOnly(true);
    FHistory.Clear();
    FFilteredLines.clear();
    // With the history gone, no database remains to filter on.
    FFilterDatabase->clear();
}

QString Twnd_dorv_History::StatusText() const
{
    return FStatus->text();
}

void Twnd_dorv_History::updateStatus()
{
    int line = 0, index = 0;
    FText->getCursorPosition(&line, &index);
    FStatus->setText(QStringLiteral("Line: %1   Col: %2   Lines: %3").arg(line + 1).arg(index + 1).arg(FText->lines()));
}

bool Twnd_dorv_History::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FText && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Escape with no modifier key closes the window.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Inside an MDI area the frame is closed, which takes this window with it; otherwise
            // the window closes itself.
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                frame->close();
            else
                close();
            // The key is consumed, so the editor never handles it.
            return true;
        }
    }
    return ui::TLMForm::eventFilter(watched, event);
}

void Twnd_dorv_History::keyPressEvent(QKeyEvent *event)
{
    ui::TLMForm::keyPressEvent(event);
}

} // namespace dorvel::workspace
