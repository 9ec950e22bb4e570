/*
 * Renders the program's compiled-in SVG resource into one transparent square pixmap per listed
 * size. A missing or unreadable resource gives a null icon.
 */
#include "lib/common/ui/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon ProgramIcon(const QString &program)
{
    QSvgRenderer drawing(QStringLiteral(":/icons/%1.svg").arg(program));
    QIcon icon;
    if (!drawing.isValid())
        return icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        drawing.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}
