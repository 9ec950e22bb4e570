/*
 * Renders the program's SVG from the source tree at 16, 32 and 48 pixels onto transparent
 * premultiplied images. It compares each image with the icon's pixmap at that size, converted to
 * the same format. It fails when the SVG cannot be loaded or at the first size that differs.
 */
#include "support/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace testing_support {

::testing::AssertionResult IsProgramsDrawing(const QIcon &icon, const QString &program)
{
    const QString file = QStringLiteral(VORTREL_SOURCE_DIR "/%1/%1.svg").arg(program);
    QSvgRenderer drawing(file);
    if (!drawing.isValid())
        return ::testing::AssertionFailure() << "no drawing " << file.toStdString();
    for (int size : {16, 32, 48}) {
        QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        drawing.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (shown != expected)
            return ::testing::AssertionFailure() << "the icon at " << size << " pixels is not " << file.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
