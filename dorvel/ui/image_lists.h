// The pictures of Dorvel's image lists, drawn here so that nothing depends on an icon theme.
// The numbers are the ones the windows use: object images 1 database, 2 tables, 3 views,
// 8 primary key, 9 check mark (a set flag), 11 collation, 12 trigger, 16 to 18 property groups,
// 19 foreign key, 20 unique key; window-bar images 5 SQL editor, 6 history, 7 table, 8 view, 9 trigger;
// bookmark images 9 success and 10 failure.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace dorvel::ui {

QIcon ObjectImage(int index);
QIcon WindowBarImage(int index);
QPixmap BookmarkImage(int index);

} // namespace dorvel::ui
