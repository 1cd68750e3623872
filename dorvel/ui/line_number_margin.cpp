// Sizing the line number margin.
#include "line_number_margin.h"

#include "number_text.h"

#include <Qsci/qsciscintilla.h>

namespace dorvel::ui {

namespace {

const char *const MarginDigitsProperty = "dorvelLineNumberDigits";

void fit(QsciScintilla *editor)
{
    const QString sample = workspace::LineNumberMarginText(editor->lines());
    // Measuring the text costs a little: only a change of the digit count resizes.
    if (editor->property(MarginDigitsProperty).toInt() == sample.size())
        return;
    editor->setProperty(MarginDigitsProperty, int(sample.size()));
    // One digit more: the editor draws a few pixels of padding beside the number, which would
    // otherwise cut the first digit once the number is as long as the sample.
    editor->setMarginWidth(0, sample + QLatin1Char('0'));
}

} // namespace

void ShowLineNumbers(QsciScintilla *editor, bool on)
{
    editor->setProperty(MarginDigitsProperty, 0);
    if (on)
        fit(editor);
    else
        editor->setMarginWidth(0, 0);
}

void FitLineNumbersToLineCount(QsciScintilla *editor)
{
    QObject::connect(editor, &QsciScintilla::linesChanged, editor, [editor] {
        if (editor->marginWidth(0) > 0)
            fit(editor);
    });
}

} // namespace dorvel::ui
