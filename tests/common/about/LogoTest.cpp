// The maker's logo: one drawing, asked for by the picture names the programs
// use, each of its size and with the drawing on it.
#include "lib/common/ui/Logo.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Share of the picture's pixels that are drawn (not transparent, not white).
double DrawnShare(const QImage &image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            drawn += c.alpha() > 0 && c != QColor(Qt::white) ? 1 : 0;
        }
    return double(drawn) / (image.width() * image.height());
}

} // namespace

TEST(Logo, EachNamedPictureHasItsSizeAndTheDrawing)
{
    const struct {
        const char *name;
        QSize size;
    } pictures[] = {{"LOGO_216X70", QSize(216, 70)}, {"LOGO_32X32", QSize(32, 32)}};
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QImage image = LogoPicture(QString::fromLatin1(picture.name)).toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), picture.size);
        EXPECT_GT(DrawnShare(image), 0.2);
        // Transparent around the drawing: the corners show the window behind.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        // The same picture every time it is asked for.
        EXPECT_EQ(LogoPicture(QString::fromLatin1(picture.name)).toImage(), image);
    }
    EXPECT_TRUE(LogoPicture(QStringLiteral("LOGO_48X48")).isNull());
}
