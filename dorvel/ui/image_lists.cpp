// Small painted pictures: a coloured tile with a letter, a check mark, or a coloured disc for
// the marks.
#include "image_lists.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace dorvel::ui {

namespace {

// Paints a 16 by 16 rounded square filled with colour, outlined in a darker shade of it, with the
// letter centred in bold white 11-pixel type. The 0.5 offset puts the one-pixel outline on pixel
// centres, so antialiasing keeps it sharp.
QPixmap tile(const QColor &colour, QChar letter)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap's contents are uninitialised, so the ground is cleared first; otherwise the
    // corners outside the rounded square would show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return pixmap;
}

// A green check mark on a transparent ground: the flag columns of the property lists.
QPixmap checkMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(20, 140, 40), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // The stroke runs down and right from (3, 8.5) to (6.5, 12), then up to (13, 4), making the
    // tick. Round caps and joins soften its three corners.
    const QPointF stroke[] = {{3.0, 8.5}, {6.5, 12.0}, {13.0, 4.0}};
    painter.drawPolyline(stroke, 3);
    return pixmap;
}

// A 14 by 14 picture holding an 11-pixel disc inset by 1.5. The outline is a darker shade of the
// fill.
QPixmap disc(const QColor &colour)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return pixmap;
}

} // namespace

// Any index not listed here, such as 0 or 4, gives a null QIcon.
QIcon ObjectImage(int index)
{
    switch (index) {
    case 1: return QIcon(tile(QColor(0, 128, 0), QLatin1Char('D')));
    case 2: return QIcon(tile(QColor(30, 90, 200), QLatin1Char('T')));
    case 3: return QIcon(tile(QColor(120, 60, 170), QLatin1Char('V')));
    case 8: return QIcon(tile(QColor(200, 160, 0), QLatin1Char('K')));
    case 9: return QIcon(checkMark());
    case 11: return QIcon(tile(QColor(0, 130, 130), QLatin1Char('C')));
    case 12: return QIcon(tile(QColor(200, 110, 0), QLatin1Char('G')));
    case 16: return QIcon(tile(QColor(90, 90, 90), QLatin1Char('i')));
    case 17: return QIcon(tile(QColor(60, 120, 60), QLatin1Char('s')));
    case 18: return QIcon(tile(QColor(150, 90, 40), QLatin1Char('p')));
    case 19: return QIcon(tile(QColor(60, 140, 200), QLatin1Char('F')));
    case 20: return QIcon(tile(QColor(170, 70, 110), QLatin1Char('U')));
    default: return QIcon();
    }
}

// Some pictures repeat object images with the same colour and letter: 7 matches object 2, 8
// matches object 3, and 9 matches object 12. An unlisted index gives a null QIcon.
QIcon WindowBarImage(int index)
{
    switch (index) {
    case 5: return QIcon(tile(QColor(40, 110, 180), QLatin1Char('Q')));
    case 6: return QIcon(tile(QColor(110, 110, 110), QLatin1Char('H')));
    case 7: return QIcon(tile(QColor(30, 90, 200), QLatin1Char('T')));
    case 8: return QIcon(tile(QColor(120, 60, 170), QLatin1Char('V')));
    case 9: return QIcon(tile(QColor(200, 110, 0), QLatin1Char('G')));
    default: return QIcon();
    }
}

// Only 9 (green) and 10 (red) have pictures; any other index gives a null pixmap.
QPixmap BookmarkImage(int index)
{
    if (index == 9)
        return disc(QColor(40, 170, 60));
    if (index == 10)
        return disc(QColor(210, 40, 40));
    return QPixmap();
}

} // namespace dorvel::ui
