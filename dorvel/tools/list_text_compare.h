// How the rows of the object windows' property lists sort and are found by typing: by date and
// time, by number or by text, whichever both texts read as, in the user's locale.
#pragma once

#include <QLocale>
#include <QString>

namespace dorvel::tools {

// Negative, 0 or positive as first sorts before, with or after second:
// 1. a first text of 25 characters or more: text comparison ignoring case;
// 2. both texts read as date-times of the locale: by date and time;
// 3. both texts read as numbers: by value;
// 4. otherwise text comparison ignoring case.
int CompareListTexts(const QString &first, const QString &second, const QLocale &locale = QLocale::system());

// Type-ahead: the typed text and a row's text agree, ignoring case, over the length of the
// shorter of the two.
bool TypeAheadMatches(const QString &typed, const QString &text);

} // namespace dorvel::tools
