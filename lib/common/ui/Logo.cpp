#include "lib/common/ui/Logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kNavy(0x1F, 0x3A, 0x60);
const QColor kSky(0xCF, 0xE3, 0xF2);
const QColor kEarth(0x9A, 0x6B, 0x3E);
const QColor kEarthDeep(0x6E, 0x47, 0x25);
const QColor kGrey(0x5A, 0x66, 0x73);

// The mark in `box` (a square): a section through the ground, the sky above,
// a rig on the surface and a borehole that bends from it into the ground, the
// survey tool at its foot.
void DrawMark(QPainter &p, const QRectF &box)
{
    const qreal s = box.width();
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    const qreal surface = 0.36;

    QPainterPath frame;
    frame.addRoundedRect(box.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02), s * 0.14, s * 0.14);
    p.save();
    p.setClipPath(frame);
    p.fillRect(QRectF(at(0, 0), at(1, surface)), kSky);
    QLinearGradient ground(at(0, surface), at(0, 1));
    ground.setColorAt(0, kEarth);
    ground.setColorAt(1, kEarthDeep);
    p.fillRect(QRectF(at(0, surface), at(1, 1)), ground);
    // Layers of rock.
    p.setPen(QPen(kEarthDeep.lighter(125), s * 0.025));
    p.drawLine(at(0, 0.58), at(1, 0.52));
    p.drawLine(at(0, 0.80), at(1, 0.74));

    // The rig: a narrow triangle standing on the surface.
    QPainterPath rig;
    rig.moveTo(at(0.22, surface));
    rig.lineTo(at(0.30, 0.10));
    rig.lineTo(at(0.38, surface));
    p.setPen(QPen(kNavy, s * 0.04, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rig);

    // The borehole, bending from vertical towards the right.
    QPainterPath hole;
    hole.moveTo(at(0.30, surface));
    hole.cubicTo(at(0.30, 0.62), at(0.42, 0.80), at(0.72, 0.84));
    p.setPen(QPen(Qt::white, s * 0.075, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hole);
    p.setPen(QPen(kNavy, s * 0.035, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hole);
    // The tool at the foot of the hole.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(at(0.74, 0.84), s * 0.075, s * 0.075);
    p.setBrush(kNavy);
    p.drawEllipse(at(0.74, 0.84), s * 0.045, s * 0.045);
    p.restore();

    p.setPen(QPen(kNavy, s * 0.04));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

// One line of the logo's words, bold, left in `box`.
void DrawWords(QPainter &p, const QRectF &box, Qt::Alignment vertical, const QString &text, int pixelSize,
               QFont::SpacingType spacingType, qreal spacing, const QColor &colour)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setLetterSpacing(spacingType, spacing);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignLeft | vertical, text);
}

QPixmap Transparent(const QSize &size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    return picture;
}

// The mark alone on a transparent square of `size` pixels.
QPixmap Mark(int size)
{
    QPixmap picture = Transparent(QSize(size, size));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMark(p, QRectF(0, 0, size, size));
    return picture;
}

} // namespace

QPixmap LogoPicture(const QString &name)
{
    if (name == QLatin1String("LOGO_32X32"))
        return Mark(32);
    if (name != QLatin1String("LOGO_216X70"))
        return {};
    QPixmap picture = Transparent(QSize(216, 70));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawMark(p, QRectF(3, 3, 64, 64));

    const QRectF words(76, 6, 138, 58);
    DrawWords(p, QRectF(words.left(), words.top(), words.width(), 36), Qt::AlignBottom, QStringLiteral("Vortrel"),
              30, QFont::PercentageSpacing, 104, kNavy);
    p.fillRect(QRectF(words.left() + 1, words.top() + 39, words.width() - 6, 2), kEarth);
    DrawWords(p, QRectF(words.left() + 1, words.top() + 43, words.width(), 14), Qt::AlignTop,
              QStringLiteral("TARNWICK TOOLS"), 10, QFont::AbsoluteSpacing, 1.5, kGrey);
    return picture;
}
