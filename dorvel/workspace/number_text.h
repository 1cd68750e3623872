// Numbers written the way Dorvel's texts show them.
#pragma once

#include <QString>

namespace dorvel::workspace {

// A number with a fixed count of decimals ("%1.2f"), with the locale's decimal separator and
// no thousands separators.
QString FixedText(double value, int decimals);

// An execution time in milliseconds: "%d ms" below 100 ms, else seconds as "%1.2f s".
QString DurationText(qint64 milliseconds);

// The sample text that sizes a line number margin: a "0" per digit of the largest line number,
// at least six.
QString LineNumberMarginText(int lineCount);

} // namespace dorvel::workspace
