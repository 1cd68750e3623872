// The BLOB editor's HTML view: shows a value as an HTML document and goes nowhere. Every
// navigation but "about:blank" is refused, links are not followed, no resource is fetched
// (images, style sheets: neither files nor the network), and there is no context menu.
#pragma once

#include <QTextBrowser>

namespace dorvel::tools {

class THtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit THtmlView(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace dorvel::tools
