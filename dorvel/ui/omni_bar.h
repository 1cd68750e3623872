// The header bar of a child window: its image and caption, shown only while the child is
// maximized (the frame's own title bar is then gone). A double-click toggles maximized and
// normal; a double-click on the image closes the child.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

class QLabel;


namespace dorvel::ui {

class TOmniBar : public QWidget {
    Q_OBJECT
public:
    explicit TOmniBar(QWidget *parent = nullptr);

    // Follows the frame's state and caption from now on.
    void Attach(QMdiSubWindow *frame);
    void SetCaption(const QString &caption);
    QString Caption() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void follow();

    QPointer<QMdiSubWindow> FFrame;
    QLabel *FImage;
    QLabel *FCaption;
};

} // namespace dorvel::ui
