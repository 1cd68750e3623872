// Read-only SQL texts of the object windows (DDL, trigger source, a record's statements), and
// the wait cursor they show while they read.
#pragma once

class QsciScintilla;
class QWidget;

namespace dorvel::ui {

// A read-only editor with the SQL lexer in the system's fixed font, taking UTF-8.
QsciScintilla *NewSQLViewer(QWidget *parent);

// Shows the wait cursor until the end of a scope.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace dorvel::ui
