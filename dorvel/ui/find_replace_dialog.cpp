// Find and replace on a QScintilla editor.
#include "find_replace_dialog.h"

#include "message_boxes.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dorvel::ui {

// The line edits and check boxes are built in the initializer list, so they exist before the
// layout uses them. The grid holds the fields in rows 0 to 4, and the button column sits in column
// 2, spanning all five rows.
TFindReplaceDialog::TFindReplaceDialog(QWidget *parent)
    : QDialog(parent), FFind(new QLineEdit(this)), FReplace(new QLineEdit(this)),
      FMatchCase(new QCheckBox(QStringLiteral("Match &case"), this)),
      FWholeWord(new QCheckBox(QStringLiteral("Match &whole word only"), this))
{
    setWindowTitle(QStringLiteral("Find"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Fi&nd what:"), this), 0, 0);
    grid->addWidget(FFind, 0, 1);
    FReplaceRow = new QLabel(QStringLiteral("Re&place with:"), this);
    grid->addWidget(FReplaceRow, 1, 0);
    grid->addWidget(FReplace, 1, 1);
    grid->addWidget(FMatchCase, 2, 0, 1, 2);
    grid->addWidget(FWholeWord, 3, 0, 1, 2);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto *directionLayout = new QHBoxLayout(direction);
    FUp = new QRadioButton(QStringLiteral("&Up"), direction);
    FDown = new QRadioButton(QStringLiteral("&Down"), direction);
    // Searches go down until the user picks Up.
    FDown->setChecked(true);
    directionLayout->addWidget(FUp);
    directionLayout->addWidget(FDown);
    // The group box is kept as a plain widget so that `Open` can hide the whole direction choice
    // at once.
    FDirection = direction;
    grid->addWidget(direction, 4, 0, 1, 2);

    auto *buttons = new QVBoxLayout;
    auto *findButton = new QPushButton(QStringLiteral("&Find Next"), this);
    // As the default button, Find Next is pressed by Enter in either line edit.
    findButton->setDefault(true);
    FReplaceButton = new QPushButton(QStringLiteral("&Replace"), this);
    FReplaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(findButton);
    buttons->addWidget(FReplaceButton);
    buttons->addWidget(FReplaceAllButton);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 5, 1);

    // `closeIfAuto` runs before each action, so the dialog may already be hidden while the search
    // runs on `FEditor`.
    connect(findButton, &QPushButton::clicked, this, [this] { closeIfAuto(); FindNext(); });
    connect(FReplaceButton, &QPushButton::clicked, this, [this] { closeIfAuto(); ReplaceOne(); });
    connect(FReplaceAllButton, &QPushButton::clicked, this, [this] { closeIfAuto(); ReplaceAll(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    // `finished` is emitted on every close, including Cancel. Focus goes back to the editor only
    // while it exists; the `QPointer` is null once the editor is destroyed.
    connect(this, &QDialog::finished, this, [this] {
        if (FEditor)
            FEditor->setFocus();
    });
}

// Binds the dialog to an editor and fills in the search text. A selection on one line is used as
// it is; otherwise the word at the caret is used. A selection such as "a\nb" therefore yields the
// caret word, and when both are empty the previous search text stays.
void TFindReplaceDialog::Open(QsciScintilla *editor, bool replace, bool allowDirection)
{
    FEditor = editor;
    if (editor) {
        int line = 0, index = 0;
        editor->getCursorPosition(&line, &index);
        const QString selected = editor->selectedText();
        const QString word = (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')))
                                 ? selected
                                 : editor->wordAtLineIndex(line, index);
        if (!word.isEmpty())
            FFind->setText(word);
    }
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    FReplaceRow->setVisible(replace);
    FReplace->setVisible(replace);
    FReplaceButton->setVisible(replace);
    FReplaceAllButton->setVisible(replace);
    FDirection->setVisible(allowDirection);
    // A hidden direction is forced to Down, so no earlier Up choice stays in effect unseen.
    if (!allowDirection)
        FDown->setChecked(true);
    // The dialog is modeless. Calling `Open` again on a visible dialog only brings it to the
    // front.
    show();
    raise();
    activateWindow();
    // Selecting the whole field means the first keystroke replaces the prefilled text.
    FFind->setFocus();
    FFind->selectAll();
}

TSearchOptions TFindReplaceDialog::Options() const
{
    TSearchOptions options;
    options.text = FFind->text();
    options.replacement = FReplace->text();
    options.matchCase = FMatchCase->isChecked();
    options.wholeWord = FWholeWord->isChecked();
    // `down` is derived from the Up button alone, so it is true unless Up is checked.
    options.down = !FUp->isChecked();
    return options;
}

void TFindReplaceDialog::SetOptions(const TSearchOptions &options)
{
    FFind->setText(options.text);
    FReplace->setText(options.replacement);
    FMatchCase->setChecked(options.matchCase);
    FWholeWord->setChecked(options.wholeWord);
    // Both radio buttons are set explicitly, so the group never keeps a stale check.
    FUp->setChecked(!options.down);
    FDown->setChecked(options.down);
}

bool TFindReplaceDialog::HasSearch() const
{
    return !FFind->text().isEmpty();
}

void TFindReplaceDialog::closeIfAuto()
{
    // `AutoClose` may be an empty function, so it is tested before it is called.
    if (AutoClose && AutoClose())
        close();
}

// Searches from the caret with wrapping turned off. The search therefore stops at the document's
// start or end and reports "Text not found." there.
bool TFindReplaceDialog::FindNext()
{
    if (!FEditor || FFind->text().isEmpty())
        return false;
    const TSearchOptions options = Options();
    int line = 0, index = 0;
    FEditor->getCursorPosition(&line, &index);
    // Going down, the caret already sits after the current match. Going up, the search starts from
    // the selection's start instead, so the same match is not found again.
    if (!options.down && FEditor->hasSelectedText()) {
        int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
        FEditor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        line = lineFrom;
        index = indexFrom;
    }
    // The arguments are: no regular expression, the case and whole-word options, no wrap, the
    // direction, and the start position.
    const bool found = FEditor->findFirst(options.text, false, options.matchCase, options.wholeWord, false,
                                          options.down, line, index);
    if (!found)
        InfoBox(QStringLiteral("Text not found."));
    // Focus returns to the editor so that the selected match is visible and keyboard input goes
    // there.
    FEditor->setFocus();
    return found;
}

// Takes over the given editor and saves the Up/Down choice. It forces Down for one `FindNext`,
// then restores both radio buttons.
bool TFindReplaceDialog::SearchForward(QsciScintilla *editor)
{
    FEditor = editor;
    const bool up = FUp->isChecked();
    FDown->setChecked(true);
    const bool found = FindNext();
    FUp->setChecked(up);
    FDown->setChecked(!up);
    return found;
}

// The first press only finds and selects a match. A later press replaces the selection when it
// equals the search text, then finds the next match.
bool TFindReplaceDialog::ReplaceOne()
{
    if (!FEditor || FFind->text().isEmpty())
        return false;
    const TSearchOptions options = Options();
    const Qt::CaseSensitivity sensitivity = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // This comparison honours only the case option. Whole word is applied by the search that made
    // the selection.
    if (FEditor->hasSelectedText() && FEditor->selectedText().compare(options.text, sensitivity) == 0)
        FEditor->replaceSelectedText(options.replacement);
    return FindNext();
}

int TFindReplaceDialog::ReplaceAll()
{
    if (!FEditor || FFind->text().isEmpty())
        return 0;
    const TSearchOptions options = Options();
    int count = 0;
    // The undo action groups every replacement, so a single undo in the editor reverts the whole
    // Replace All.
    FEditor->beginUndoAction();
    // `findNext` then repeats the search with the options given to this `findFirst`.
    bool found = FEditor->findFirst(options.text, false, options.matchCase, options.wholeWord, false, true, 0, 0);
    while (found) {
        FEditor->replace(options.replacement);
        ++count;
        found = FEditor->findNext();
    }
    FEditor->endUndoAction();
    if (count == 0)
        InfoBox(QStringLiteral("Text not found."));
    return count;
}

} // namespace dorvel::ui
