#include "WindowIcon.h"

#include <QPainter>
#include <QPixmap>

namespace tavrel {

namespace {

// Drawn on a 16-unit square: an antenna, a knob, the body, a display and a speaker grille.
QPixmap radioPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawRoundedRect(QRectF(4.0, 0.3, 1.6, 5.0), 0.6, 0.6);  // antenna
    painter.drawEllipse(QRectF(9.2, 2.4, 2.0, 2.0));                // knob

    painter.setPen(QPen(QColor(0x12, 0x26, 0x3a), 0.6));
    painter.setBrush(QColor(0x2d, 0x5b, 0x8a));
    painter.drawRoundedRect(QRectF(2.8, 4.0, 10.4, 11.6), 1.6, 1.6);  // body

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xb8, 0xe9, 0x86));
    painter.drawRect(QRectF(4.4, 5.6, 7.2, 3.4));  // display

    painter.setPen(QPen(QColor(0xd8, 0xe2, 0xec), 0.9, Qt::SolidLine, Qt::RoundCap));
    for (const double y : {10.6, 12.1, 13.6}) {  // speaker grille
        painter.drawLine(QPointF(5.0, y), QPointF(11.0, y));
    }
    return picture;
}

}  // namespace

QIcon tavrelWindowIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(radioPicture(size));
    }
    return icon;
}

}  // namespace tavrel
