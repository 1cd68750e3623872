// The line number margin of Dorvel's text editors: wide enough for the largest line number.
#pragma once

class QsciScintilla;

namespace dorvel::ui {

// Shows (or hides) the line numbers of margin 0, sized to the editor's line count.
void ShowLineNumbers(QsciScintilla *editor, bool on);
// Keeps a shown margin as wide as the largest line number while lines come and go, so that
// line 1,000,000 and beyond keep all their digits.
void FitLineNumbersToLineCount(QsciScintilla *editor);

} // namespace dorvel::ui
