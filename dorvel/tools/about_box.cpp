// The about box.
#include "about_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

// The colour shows only because autoFillBackground paints the palette's Window role behind the
// widget.
QWidget *band(QWidget *parent, const QColor &colour)
{
    auto *widget = new QWidget(parent);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return widget;
}

} // namespace

// The window is frameless, so it has no title bar to drag by. The style sheet draws its border,
// and the mouse handlers below move it.
TdlgAbout::TdlgAbout(const TVersionInfo &info, int language, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    (void)language; // English is the only language
    setWindowTitle(QStringLiteral("%1....").arg(QStringLiteral("About")));
    setStyleSheet(QStringLiteral("TdlgAbout { border: 1px solid black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    QWidget *top = band(this, Qt::white);
    auto *topLayout = new QHBoxLayout(top);
    auto *icon = new QLabel(top);
    // When the application has no window icon, a standard icon from the style takes its place.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(48, 48));
    FProduct = new QLabel(info.ProductName, top);
    QFont productFont = FProduct->font();
    productFont.setPointSize(14);
    productFont.setBold(true);
    FProduct->setFont(productFont);
    topLayout->addWidget(icon);
    topLayout->addWidget(FProduct, 1);
    layout->addWidget(top);

    QWidget *middle = band(this, QColor(235, 235, 235));
    auto *middleLayout = new QVBoxLayout(middle);
    FVersion = new QLabel(VersionLine(info), middle);
    QFont bold = FVersion->font();
    bold.setBold(true);
    FVersion->setFont(bold);
    FDescription = new QLabel(DescriptionLine(info), middle);
    FDescription->setStyleSheet(QStringLiteral("color: navy;"));
    FDescription->setWordWrap(true);
    middleLayout->addWidget(FVersion);
    middleLayout->addWidget(FDescription);
    // Only the middle band gets stretch 1, so it takes any extra height while the top and bottom
    // bands keep their size.
    layout->addWidget(middle, 1);

    QWidget *bottom = band(this, QColor(160, 160, 160));
    auto *bottomLayout = new QHBoxLayout(bottom);
    auto *ok = new QPushButton(QStringLiteral("OK"), bottom);
    ok->setDefault(true);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(ok);
    layout->addWidget(bottom);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Presses on the bands and labels reach the dialog, which drags itself.
    for (QWidget *child : findChildren<QWidget *>())
        if (!qobject_cast<QPushButton *>(child))
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(360, 200);
}

// These return the labels' current texts.
QString TdlgAbout::ProductText() const { return FProduct->text(); }
QString TdlgAbout::VersionText() const { return FVersion->text(); }
QString TdlgAbout::DescriptionText() const { return FDescription->text(); }

// Stores where the press fell relative to the window's top-left, both in global coordinates. For
// example, a press at (500,300) with the frame at (400,250) stores (100,50).
void TdlgAbout::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void TdlgAbout::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() reports the held buttons, while button() is none during a move. Continuing the
    // example, a move to (620,310) places the frame at (520,260), keeping the pressed point under
    // the cursor.
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - FDragOffset);
    QDialog::mouseMoveEvent(event);
}

// The dialog lives on the stack, so exec() blocks until OK or Escape and the dialog is destroyed
// on return.
void ShowAbout(QWidget *parent, int language)
{
    TdlgAbout dialog(ProgramVersion(), language, parent);
    dialog.exec();
}

} // namespace dorvel::tools
