// The modeless find dialog of table-sheet grids: "Find what:", "Match whole word only",
// "Match case", the direction (Down preset), "Find Next" and "Cancel". All dialogs share one
// search text (a new dialog starts with it), and a new dialog opens where the last one stood
// when a search was started from it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

#include "GridSearch.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class GridFindDialog : public QDialog {
public:
    // The search text holds at most this many characters.
    static constexpr int kSearchTextMax = 128;

    // Creates and shows the dialog, owned by the owner's window and deleted when it closes
    // (onClosed is the moment to forget the pointer); it opens at the remembered position.
    explicit GridFindDialog(QWidget* owner);
    ~GridFindDialog() override;

    GridSearchOptions options() const;
    void setOptions(const GridSearchOptions& options);
    QString searchText() const;  // the search text (shared: it becomes the next dialog's text)
    void setSearchText(const QString& text);

    // "Find Next" pressed (the dialog's position is remembered first).
    void onFindNext(std::function<void()> handler);
    // The dialog was closed (Escape, "Cancel" or the window's close button).
    void onClosed(std::function<void()> handler);

    // The process-wide search text and the position a new dialog opens at (none until a search
    // was started from a dialog).
    static QString sharedSearchText();
    static std::optional<QPoint> rememberedPosition();
    // Forgets the shared text and position (a fresh start, for tests).
    static void resetShared();

private:
    void findNext();
    void updateFindButton();

    QLineEdit* m_text = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_cancel = nullptr;
    std::function<void()> m_findNextHandler;
    std::function<void()> m_closedHandler;
    bool m_closedReported = false;
};
