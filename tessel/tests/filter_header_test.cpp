// The grid's header with the filter bar: its height, the filter cells that follow the
// sections, the filter button reports, and the row-number section that stays first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <utility>
#include <vector>

#include "FilterHeader.h"
#include "WindowTestSupport.h"

namespace {

class FilterHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setColumnCount(5);
        model.setRowCount(20);
        header = new FilterHeader(&view);
        header->setSectionsMovable(true);
        view.setModel(&model);
        view.setHorizontalHeader(header);
        for (int section = 0; section < 5; ++section)
            header->resizeSection(section, 80);
        view.resize(360, 240);
        view.show();
        QApplication::processEvents();
        header->onFilterButton([this](int section, const QString& text) { reports.emplace_back(section, text); });
    }

    std::vector<int> visualOrder() const {
        std::vector<int> order;
        for (int visual = 0; visual < header->count(); ++visual)
            order.push_back(header->logicalIndex(visual));
        return order;
    }

    // The filter cell of a section lies in the bar below it, over the section's width.
    void expectCellUnderSection(int section) {
        const QLineEdit* edit = header->filterEdit(section);
        const QToolButton* button = header->filterButton(section);
        ASSERT_TRUE(edit && button);
        EXPECT_TRUE(edit->isVisible() && button->isVisible()) << section;
        EXPECT_EQ(edit->x(), header->sectionViewportPosition(section)) << section;
        EXPECT_EQ(button->geometry().right() + 1 - edit->x(), header->sectionSize(section)) << section;
        EXPECT_EQ(edit->geometry().bottom() + 1, header->viewport()->height()) << section;
    }

    // A drag with the left button held, in steps, in the header's title row.
    void drag(int fromX, int toX) {
        QWidget* target = header->viewport();
        const int y = 4;
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(fromX, y));
        for (int step = 1; step <= 8; ++step) {
            const QPointF at(fromX + (toX - fromX) * step / 8, y);
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(toX, y));
    }

    // The application exists before the widgets below are made.
    struct Application {
        Application() { ensureApplication(); }
    } application;
    QStandardItemModel model;
    QTableView view;
    FilterHeader* header = nullptr;
    std::vector<std::pair<int, QString>> reports;
};

TEST_F(FilterHeaderTest, TogglingTheBarGrowsAndShrinksTheHeader) {
    const int plain = header->height();
    const int viewportTop = view.viewport()->y();
    EXPECT_FALSE(header->filterBarVisible());
    EXPECT_FALSE(header->filterEdit(1)->isVisible());

    header->setFilterBarVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(header->filterBarVisible());
    EXPECT_EQ(header->height(), plain + header->filterBarHeight());
    EXPECT_EQ(view.viewport()->y(), viewportTop + header->filterBarHeight());  // the rows move down
    for (int section = 0; section < 3; ++section)
        expectCellUnderSection(section);

    header->setFilterText(2, "kept");
    header->setFilterBarVisible(false);
    QApplication::processEvents();
    EXPECT_EQ(header->height(), plain);
    EXPECT_EQ(view.viewport()->y(), viewportTop);
    EXPECT_FALSE(header->filterEdit(2)->isVisible());
    EXPECT_EQ(header->filterText(2), "kept");  // the texts outlive the bar
    EXPECT_EQ(header->filterText(9), "");      // no such section
}

TEST_F(FilterHeaderTest, FilterButtonAndReturnReportSectionAndText) {
    header->setFilterBarVisible(true);
    QApplication::processEvents();
    const QString long70(70, QChar('x'));
    struct Case {
        int section;
        QString typed;
        bool byReturn;
        QString reported;
    };
    const Case cases[] = {
        {2, "abc", false, "abc"},
        {0, "", false, ""},
        {1, "r\xc3\xa9sum\xc3\xa9", true, "r\xc3\xa9sum\xc3\xa9"},
        {3, long70, false, long70.left(FilterHeader::kFilterTextMax)},
    };
    // Counts the Return presses that reach the view around the header.
    struct ReturnCounter : QObject {
        int returns = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
                ++returns;
            return false;
        }
    } counter;
    view.installEventFilter(&counter);
    header->installEventFilter(&counter);
    for (const Case& c : cases) {
        reports.clear();
        QLineEdit* edit = header->filterEdit(c.section);
        edit->clear();
        if (c.typed.toLatin1() == c.typed.toUtf8())
            QTest::keyClicks(edit, c.typed);
        else  // QTest types ASCII only
            header->setFilterText(c.section, c.typed);
        if (c.byReturn)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(header->filterButton(c.section), Qt::LeftButton);
        ASSERT_EQ(reports.size(), 1u) << c.section;
        EXPECT_EQ(reports[0].first, c.section);
        EXPECT_EQ(reports[0].second, c.reported) << c.section;
        EXPECT_EQ(header->filterText(c.section), c.typed);  // the edit keeps the whole text
    }
    EXPECT_EQ(counter.returns, 0);  // Return stops at the filter edit
}

TEST_F(FilterHeaderTest, FilterCellsFollowResizesMovesAndScrolling) {
    header->setFilterBarVisible(true);
    QApplication::processEvents();

    header->resizeSection(1, 140);
    expectCellUnderSection(1);
    expectCellUnderSection(2);

    header->moveSection(3, 1);  // section 3 before section 1
    ASSERT_EQ(visualOrder(), (std::vector<int>{0, 3, 1, 2, 4}));
    for (int section = 0; section < 3; ++section)
        expectCellUnderSection(section);

    const int before = header->filterEdit(2)->x();
    view.horizontalScrollBar()->setValue(60);
    QApplication::processEvents();
    ASSERT_NE(header->offset(), 0);
    EXPECT_EQ(header->filterEdit(2)->x(), before - header->offset());
    expectCellUnderSection(2);
}

TEST_F(FilterHeaderTest, CellsFollowTheSectionCount) {
    header->setFilterBarVisible(true);
    model.setColumnCount(7);
    QApplication::processEvents();
    ASSERT_NE(header->filterEdit(6), nullptr);
    expectCellUnderSection(5);

    // A handler may drop the very column whose edit reported.
    header->onFilterButton([this](int section, const QString&) { model.removeColumn(section); });
    QTest::keyClick(header->filterEdit(6), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(header->count(), 6);
    EXPECT_EQ(header->filterEdit(6), nullptr);
    EXPECT_EQ(header->filterText(6), "");
}

TEST_F(FilterHeaderTest, SectionZeroStaysFirst) {
    struct Case {
        const char* what;
        int from, to;  // visual indexes
        std::vector<int> order;
    };
    const Case moves[] = {
        {"section 0 moved right", 0, 2, {0, 1, 2, 3, 4}},
        {"another section moved in front", 3, 0, {0, 1, 2, 3, 4}},
        {"other sections move freely", 3, 1, {0, 3, 1, 2, 4}},
    };
    for (const Case& c : moves) {
        header->moveSection(c.from, c.to);
        EXPECT_EQ(visualOrder(), c.order) << c.what;
        for (int visual = header->count() - 1; visual > 0; --visual)  // back to the natural order
            header->moveSection(header->visualIndex(visual), visual);
    }

    // With the mouse: section 0 cannot be picked up, no section lands in front of it, and
    // other sections still move.
    const int width = header->sectionSize(1);
    drag(width / 2, 2 * width + width / 2);
    EXPECT_EQ(visualOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
    drag(2 * width + width / 2, 2);
    EXPECT_EQ(header->logicalIndex(0), 0);
    const std::vector<int> before = visualOrder();
    drag(2 * width + width / 2, width + 4);
    EXPECT_EQ(header->logicalIndex(0), 0);
    EXPECT_NE(visualOrder(), before);  // the drag itself works
}

}  // namespace
