// The about box: product name, version and description from the compiled-in version strings.
#pragma once

#include "version_info.h"

#include <QDialog>

class QLabel;

namespace dorvel::tools {

class TdlgAbout : public QDialog {
    Q_OBJECT
public:
    TdlgAbout(const TVersionInfo &info, int language, QWidget *parent = nullptr);

    QString ProductText() const;
    QString VersionText() const;
    QString DescriptionText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QLabel *FProduct;
    QLabel *FVersion;
    QLabel *FDescription;
    QPoint FDragOffset;
};

// Shows the about box modally over parent (language 0: English).
void ShowAbout(QWidget *parent, int language = 0);

} // namespace dorvel::tools
