// The modeless find and replace dialog of the text windows. It searches the editor it was
// opened for; "Text not found." when nothing matches.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QsciScintilla;

namespace dorvel::ui {

struct TSearchOptions {
    QString text;
    QString replacement;
    bool matchCase = false;
    bool wholeWord = false;
    bool down = true;
};

class TFindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindReplaceDialog(QWidget *parent = nullptr);

    // Opens the dialog on editor with the word at its caret; replace shows the replace row.
    // allowDirection false hides the up and down choice (searches go down).
    void Open(QsciScintilla *editor, bool replace, bool allowDirection = true);

    // Whether the dialog closes before it searches (the AutoCloseFRD setting).
    std::function<bool()> AutoClose;

    // One search with the current options from the caret; false (and "Text not found.") when
    // nothing matches.
    bool FindNext();
    // Repeats the search forward in editor (Find next), whatever the direction chosen.
    bool SearchForward(QsciScintilla *editor);
    // Replaces the current match (when the selection is one) and finds the next.
    bool ReplaceOne();
    // Replaces every match from the start; returns the count.
    int ReplaceAll();

    TSearchOptions Options() const;
    void SetOptions(const TSearchOptions &options);
    bool HasSearch() const;

private:
    void closeIfAuto();

    QPointer<QsciScintilla> FEditor;
    QLineEdit *FFind;
    QLineEdit *FReplace;
    QCheckBox *FMatchCase;
    QCheckBox *FWholeWord;
    QRadioButton *FUp;
    QRadioButton *FDown;
    QWidget *FDirection;
    QWidget *FReplaceRow;
    QPushButton *FReplaceButton;
    QPushButton *FReplaceAllButton;
};

} // namespace dorvel::ui
