// A table view with a footer row under its cells: one line of texts per column, aligned with the
// header's sections and scrolled with them.
#pragma once

#include <QHeaderView>
#include <QTableView>

namespace dorvel::ui {

// The footer: a horizontal header that shows, for each column, the model's header data of the
// given role instead of its display text. It takes no clicks.
class TFooterHeader : public QHeaderView {
    Q_OBJECT
public:
    TFooterHeader(int role, QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int FRole;
};

class TFooterTableView : public QTableView {
    Q_OBJECT
public:
    // role: the header data role that gives the footer's texts.
    explicit TFooterTableView(int role, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    TFooterHeader *Footer() const { return FFooter; }

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void copySectionSizes();

    TFooterHeader *FFooter;
};

} // namespace dorvel::ui
