// Read-only SQL viewers and the wait cursor.
#include "sql_viewer.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>

namespace dorvel::ui {

// The lexer is parented to the editor, so it is deleted with it. The font is set on the lexer
// because the lexer's styles are what draw the text.
QsciScintilla *NewSQLViewer(QWidget *parent)
{
    auto *editor = new QsciScintilla(parent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    auto *lexer = new QsciLexerSQL(editor);
    lexer->setFont(font);
    editor->setUtf8(true);
    editor->setLexer(lexer);
    editor->setReadOnly(true);
    return editor;
}

// Qt stacks override cursors. Each object pushes one here and pops one in its destructor, so
// nested scopes stay balanced.
TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace dorvel::ui
