// Table sheets seen and scrolled: the cells the grid asks for, rows beyond the int range, the
// current row from scripts, texts cut to their cells, the wheel and the number column.
#include "TableSheetFixture.h"

namespace {

// Row numbers of any size fit in the number column, also after a layout that narrows it.
TEST_F(TableSheets, NumberColumnFitsTheLargestRowNumber) {
    ASSERT_TRUE(load({}, "rows = 1000000"));
    const int needed = grid->fontMetrics().horizontalAdvance(QStringLiteral("1000000"));
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), needed);
    ASSERT_TRUE(f.run("local ini = Ini() ini:section('Grid_Layout') ini:set('Narrow', '0,1,2,3,  40,80,80,80') ini:close()\n"
                      "assert(grid:restoreLayout('Narrow'))"));
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), needed);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 80);
}

// The context menu opened below the last row acts on the current row, never on row 0.
TEST_F(TableSheets, ContextMenuBelowTheLastRowUsesTheCurrentRow) {
    ASSERT_TRUE(load("function s.insert(r) log = log .. 'insert(' .. tostring(r) .. ');' rows = rows + 1 end"));
    grid->selectListRow(2);
    clearLog();
    const QRect last = grid->visualRect(grid->model()->index(4, 1));
    const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
    ASSERT_LT(below.y(), grid->viewport()->height());
    ASSERT_EQ(grid->rowAt(below.y()), -1);
    bool chosen = false;
    QTimer::singleShot(0, [&chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->setActiveAction(menu->actions().front());  // "&Insert raw"
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, grid->viewport()->mapToGlobal(below));
    QApplication::sendEvent(grid->viewport(), &event);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(log(), "insert(3);");
}

TEST_F(TableSheets, TheGridAsksOnlyForVisibleCells) {
    ASSERT_TRUE(load({}, "rows = 1000000 cols = 12"));
    EXPECT_EQ(grid->model()->rowCount(), 1000000);
    ASSERT_TRUE(f.run("gets = 0"));
    grid->viewport()->repaint();
    const int rowHeight = grid->rowHeight();
    const int visibleRows = grid->viewport()->height() / rowHeight + 1;
    int visibleColumns = 0;
    for (int c = 1; c <= 12; ++c)
        visibleColumns += grid->columnViewportPosition(c) < grid->viewport()->width() ? 1 : 0;
    const int gets = std::stoi(f.global("gets"));
    EXPECT_GT(gets, 0);
    EXPECT_LE(gets, visibleRows * visibleColumns);
    // The last row is reached without asking for the rows between.
    ASSERT_TRUE(f.run("gets = 0"));
    key(Qt::Key_End);
    EXPECT_EQ(grid->currentRow(), 999999);
    grid->viewport()->repaint();
    EXPECT_LE(std::stoi(f.global("gets")), visibleRows * visibleColumns + 1);
}

// A sheet of 2^31 rows: it opens, Ctrl+End and the scroll bar's end reach its last row, the
// number column shows that row's number, and cells are asked and stored under their own row
// numbers. The scroll bar's steps, the arrows and the page keys stay exact at that size.
TEST_F(TableSheets, RowsBeyondTheIntRangeAreReachedAndNumbered) {
    ASSERT_TRUE(load("local plainGet = s.get\n"
                     "function s.get(r, c) if r > maxGet then maxGet = r end return plainGet(r, c) end",
                     "rows = 2147483648 maxGet = 0"));
    const std::int64_t rows = std::int64_t{1} << 31;
    const std::int64_t lastRow = rows - 1;
    ASSERT_EQ(grid->gridModel()->rows(), rows);
    EXPECT_EQ(grid->model()->rowCount(), INT_MAX);
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), grid->fontMetrics().horizontalAdvance(QStringLiteral("2147483648")));

    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), lastRow);
    EXPECT_EQ(grid->gridModel()->cellText(lastRow, 0).toStdString(), "2147483648");  // the number column's text
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->cellRect(lastRow, 0)));
    EXPECT_EQ(editor->text().toStdString(), "r2147483648c1");
    grid->viewport()->repaint();
    EXPECT_EQ(f.global("maxGet"), "2147483648");
    clearLog();
    type("z");
    key(Qt::Key_Return);
    EXPECT_EQ(log(), "set(2147483648,1,z);");

    // Keys move by exact rows.
    const int page = grid->fullRowsShown();
    ASSERT_GT(page, 1);
    key(Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), lastRow - 1);
    key(Qt::Key_PageUp);
    EXPECT_LT(grid->currentRow(), lastRow - page + 1);
    EXPECT_GE(grid->currentRow(), lastRow - page - 2);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->topRow(), 0);

    // The scroll bar: its end shows the last row at the bottom; a step or a page back moves
    // by exactly one row or one page, although each bar value stands for several rows here.
    QScrollBar* down = grid->verticalScrollBar();
    down->setValue(down->maximum());
    const std::int64_t lastTop = rows - page;
    EXPECT_EQ(grid->topRow(), lastTop);
    EXPECT_EQ(grid->rowAt(grid->cellRect(lastRow, 1).center().y()), lastRow);
    ASSERT_TRUE(f.run("maxGet = 0"));
    grid->viewport()->repaint();
    EXPECT_EQ(f.global("maxGet"), "2147483648");
    down->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(grid->topRow(), lastTop - 1);
    down->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(grid->topRow(), lastTop - 1 - page);
    down->setValue(0);
    EXPECT_EQ(grid->topRow(), 0);
}

// The grid's ListView object reads and sets the current row by its list index; the editor and
// the label follow a row set by the script, and an index outside the rows leaves none.
TEST_F(TableSheets, ScriptsReadAndSetTheCurrentRow) {
    ASSERT_TRUE(load());
    struct Case {
        const char* action;
        std::int64_t row;
        const char* editorText;
    };
    const Case cases[] = {
        {"", 0, "r1c1"},
        {"grid:setCurSel(3)", 3, "r4c1"},
        {"grid:setCurSel(4)", 4, "r5c1"},
        {"grid:setCurSel(5)", -1, ""},
        {"grid:setCurSel(2) grid:setCurSel(4294967296)", -1, ""},
        {"grid:setCurSel(1)", 1, "r2c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(f.run(std::string(c.action) + "\nsel = grid:getCurSel()")) << lastError();
        EXPECT_EQ(grid->currentRow(), c.row);
        EXPECT_EQ(f.global("sel"), std::to_string(c.row));
        if (c.row >= 0) {
            EXPECT_EQ(editor->text().toStdString(), c.editorText);
        }
    }
    key(Qt::Key_Down);
    ASSERT_TRUE(f.run("sel = grid:getCurSel()"));
    EXPECT_EQ(f.global("sel"), "2");
}

// Texts too wide for their cells are laid out once and kept; painting pages of thousands of
// different ones (more than are kept) draws each as cut, never one that was let go.
TEST_F(TableSheets, ManyDifferentCutTextsArePainted) {
    ASSERT_TRUE(load("function s.get(r, c) return string.format('A rather long text for row %d and column %d', r, c) end",
                     "rows = 100000 cols = 12"));
    grid->resize(1200, 900);
    const int page = grid->fullRowsShown();
    ASSERT_GT(page, 20);
    for (int i = 0; i < 30; ++i) {
        grid->setTopRow(static_cast<std::int64_t>(i) * page);
        grid->viewport()->repaint();
    }
    EXPECT_EQ(grid->topRow(), 29LL * page);
}

// A text too wide for its cell is cut as Qt cuts a line: its ink ends where Qt's elided text
// ends, with the ellipsis, and never reaches the next cell. Cells of Latin text, of accented
// letters and of a text too long for even one glyph beside the ellipsis.
TEST_F(TableSheets, CutTextsEndWithTheEllipsisWithinTheirCells) {
    ASSERT_TRUE(load("function s.get(r, c) if c == 1 then return 'Wide Latin text that goes on and on' "
                     "elseif c == 2 then return 'H\\xE9l\\xE8ne \\xC9lise \\xC0ngstr\\xF6m \\xE7a d\\xE9borde' "
                     "else return 'WWWW' end end",
                     "rows = 10 cols = 3"));
    grid->horizontalHeader()->resizeSection(1, 90);
    grid->horizontalHeader()->resizeSection(2, 90);
    grid->horizontalHeader()->resizeSection(3, 14);
    grid->selectListRow(9);  // away from the cells looked at
    const QImage shot = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = shot.devicePixelRatio();
    // The ink of a rectangle of the image (dark pixels): its left and right columns, -1 when none.
    auto inkSpan = [](const QImage& image, const QRect& area, qreal ratio) {
        int left = -1, right = -1;
        const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qGray(image.pixel(x, y)) < 110) {
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
        return std::make_pair(left, right);
    };
    const int p = appmetrics::charWidth() / 2;
    for (int column = 1; column <= 3; ++column) {
        SCOPED_TRACE(column);
        const QRect cell = grid->cellRect(2, column);
        const QRect textRect = cell.adjusted(p, 1, -1, 0);
        // Qt's own cut of the same text at the same place.
        QImage expected(shot.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(scale);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(grid->font());
            const QString text = grid->gridModel()->cellText(2, column);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             grid->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }
        const auto drawn = inkSpan(shot, cell.adjusted(1, 1, -2, -2), scale);
        const auto cut = inkSpan(expected, cell.adjusted(1, 1, -2, -2), scale);
        ASSERT_GE(cut.first, 0);
        EXPECT_NEAR(drawn.first, cut.first, 1);
        EXPECT_NEAR(drawn.second, cut.second, 2 * scale);
        // Nothing of the text in the cell's last pixels before the grid line.
        EXPECT_LT(drawn.second, (cell.right() - 1) * scale);
    }
}

// The wheel scrolls the rows by the desktop's lines per notch, by a page with Ctrl or Shift;
// half notches add up; the selection stays.
TEST_F(TableSheets, WheelScrollsLinesOrPages) {
    ASSERT_TRUE(load({}, "rows = 1000"));
    const int lines = QApplication::wheelScrollLines();
    const int page = grid->fullRowsShown();
    struct Case {
        const char* name;
        int delta;  // positive: towards the top
        Qt::KeyboardModifiers modifiers;
        std::int64_t top;
    };
    const Case cases[] = {
        {"one notch down", -120, Qt::NoModifier, 100 + lines},
        {"two notches up", 240, Qt::NoModifier, 100 - 2 * lines},
        {"a page with Ctrl", -120, Qt::ControlModifier, 100 + page},
        {"a page with Shift", 120, Qt::ShiftModifier, 100 - page},
        {"half a notch", -60, Qt::NoModifier, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setTopRow(100);
        const QPoint at = grid->viewport()->rect().center();
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, c.delta), Qt::NoButton, c.modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        EXPECT_EQ(grid->topRow(), c.top);
        EXPECT_EQ(grid->currentRow(), 0);
        // The rest of a half notch is not carried into the next case.
        QWheelEvent back(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -c.delta % 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &back);
    }
}

TEST_F(TableSheets, ScrollingShowsTheCurrentCell) {
    ASSERT_TRUE(load({}, "cols = 12"));
    QScrollBar* across = grid->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(grid->currentColumn(), 12);
    EXPECT_EQ(grid->columnViewportPosition(12) + grid->columnWidth(12), grid->viewport()->width());
    // The first data column comes with the number column beside it.
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(across->value(), 0);
    // A column left of the view is scrolled to the left edge.
    key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_LT(grid->columnViewportPosition(2), 0);
    grid->moveToColumn(2);
    EXPECT_EQ(grid->columnViewportPosition(2), 0);
    EXPECT_EQ(editor->text().toStdString(), "r1c2");
}

}  // namespace
