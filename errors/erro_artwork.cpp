/*
 * Paints both pictures with QPainter on a white, opaque RGB888 image. Drawing runs back to front,
 * so later shapes cover earlier ones and the order of the calls matters. Nothing is cached: a call
 * builds and returns a new image.
 */
#include "erro_artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

const QColor navy(0x00, 0x00, 0x80);
const QColor deepBlue(0x1b, 0x2f, 0x6b);
const QColor midBlue(0x2f, 0x5f, 0xb3);
const QColor paleBlue(0xe8, 0xee, 0xf8);

}  // namespace

QImage erroBackground()
{
    QImage img(479, 209, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Left band with the system's mark; the message, icon and button sit on the white side.
    QLinearGradient band(0, 0, 0, img.height());
    band.setColorAt(0, midBlue);
    band.setColorAt(1, deepBlue);
    p.fillRect(QRect(0, 0, 146, img.height()), band);
    QPainterPath mark;
    // The outline is symmetric about x = 73, the middle of the 146-pixel band: 43 and 103, then 57
    // and 89, lie equally far from it.
    mark.moveTo(43, 58);
    mark.lineTo(73, 128);
    mark.lineTo(103, 58);
    mark.lineTo(89, 58);
    mark.lineTo(73, 98);
    mark.lineTo(57, 58);
    mark.closeSubpath();
    p.fillPath(mark, Qt::white);
    QFont brand(QStringLiteral("Sans Serif"));
    brand.setPixelSize(17);
    brand.setBold(true);
    p.setFont(brand);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 136, 146, 24), Qt::AlignCenter, QStringLiteral("VEXAL"));

    // A pale panel behind the message and a rule above the button row.
    p.setPen(Qt::NoPen);
    p.setBrush(paleBlue);
    p.drawRoundedRect(QRectF(153.5, 66.5, 316, 99), 6, 6);
    p.setPen(QPen(QColor(0xc8, 0xd2, 0xe6), 1));
    p.drawLine(153, 164 + 3, 470, 164 + 3);
    p.setPen(QPen(navy, 1));
    p.setBrush(Qt::NoBrush);
    // Half-pixel offsets centre the 1-pixel pen on whole pixels, so antialiasing doesn't smear the
    // frame: at 479 wide it runs from 0.5 to 478.5.
    p.drawRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1));
    return img;
}

QImage erroIcon()
{
    QImage img(48, 49, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient starts up and left of the disc's middle at (24, 24.5), so the disc looks lit
    // from that side.
    QRadialGradient disc(QPointF(19, 18), 30);
    disc.setColorAt(0, QColor(0xf0, 0x5a, 0x4a));
    disc.setColorAt(1, QColor(0xb0, 0x1e, 0x16));
    p.setPen(QPen(QColor(0x8a, 0x14, 0x0e), 1.5));
    p.setBrush(disc);
    p.drawEllipse(QRectF(2.5, 3, 43, 43));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(21, 11, 6, 21), 3, 3);
    p.drawEllipse(QRectF(20.5, 34.5, 7, 7));
    return img;
}
