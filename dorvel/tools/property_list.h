// A property list of the table window: rows of texts and object images, sorted by a header
// click through CompareListTexts, found by typing through TypeAheadMatches.
#pragma once

#include "table_property_rows.h"

#include <QElapsedTimer>
#include <QTreeWidget>

namespace dorvel::tools {

class TPropertyList : public QTreeWidget {
    Q_OBJECT
public:
    // Columns with their captions and widths (0: the header's default); centred columns show
    // their images in the middle.
    TPropertyList(const QStringList &captions, const QList<int> &widths, QWidget *parent = nullptr);

    // Replaces every row, keeping the sort.
    void SetRows(const TPropertyListRows &rows);
    // Sorts by a column: the current sort column flips its direction, another starts ascending.
    void SortByColumn(int column);
    // The row index (in the order given to SetRows) of the focused row, -1 when none.
    int FocusedRow() const;
    // The text of the focused row in a column.
    QString FocusedText(int column) const;

    void keyboardSearch(const QString &search) override;

private:
    QString FTyped;
    QElapsedTimer FLastKey;
};

} // namespace dorvel::tools
