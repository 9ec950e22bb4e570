/*
 * Prints a table view as one job in three steps: GridLayout reads each shown row and column of the
 * model once and sizes them in the printer's own units; Bands cuts the widths and heights into
 * runs that fit a page; PrintGrid prints each column run with each row run as one page. The header
 * row repeats on every page, and so does model column 0 when it is shown. Cell carries what one
 * cell prints, and the layout paints one cell at a time.
 */
#include "platform/ui/GridPrint.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace platform {
namespace {

// One cell as it prints.
struct Cell {
    QString Text;
    QFont Font;
    QColor Background;
    QColor Foreground;
    Qt::Alignment Alignment;
    QPixmap Image;
};

// A model may give its alignment as Qt::Alignment or as a plain integer; any other valid value is
// read as an integer, and no value takes the fallback.
Qt::Alignment AlignmentOf(const QVariant &value, Qt::Alignment fallback)
{
    if (value.metaType() == QMetaType::fromType<Qt::Alignment>())
        return value.value<Qt::Alignment>();
    if (value.isValid())
        return Qt::Alignment(value.toInt());
    return fallback;
}

class GridLayout {
public:
    // Unit turns a 96-dpi screen pixel into printer units: a 600-dpi printer gives 6.25. Each
    // column is as wide as its widest cell, header included, and each row as high as its highest
    // shown cell.
    GridLayout(const QTableView &view, QPrinter &printer, bool graphics)
        : Model(*view.model())
        , Device(printer)
        , Graphics(graphics)
        , Unit(printer.resolution() / 96.0)
        , BodyFont(view.font())
        , HeaderFont(view.horizontalHeader()->font())
    {
        // Columns and Rows hold model indices of the shown ones; ColumnWidths and RowHeights are
        // indexed by position in them, not by model index.
        for (int c = 0; c < Model.columnCount(); ++c)
            if (!view.isColumnHidden(c))
                Columns.push_back(c);
        for (int r = 0; r < Model.rowCount(); ++r)
            if (!view.isRowHidden(r))
                Rows.push_back(r);
        ColumnWidths.assign(Columns.size(), 0.0);
        HeaderHeight = 0;
        for (size_t i = 0; i < Columns.size(); ++i) {
            const QSizeF size = Measure(HeaderCell(Columns[i]));
            ColumnWidths[i] = size.width();
            HeaderHeight = std::max(HeaderHeight, size.height());
        }
        for (int r : Rows) {
            double height = 0;
            for (size_t i = 0; i < Columns.size(); ++i) {
                const QSizeF size = Measure(BodyCell(r, Columns[i]));
                ColumnWidths[i] = std::max(ColumnWidths[i], size.width());
                height = std::max(height, size.height());
            }
            RowHeights.push_back(height);
        }
    }

    Cell HeaderCell(int column) const
    {
        return {Model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), HeaderFont,
                QColor(240, 240, 240), Qt::black, Qt::AlignCenter, {}};
    }

    Cell BodyCell(int row, int column) const
    {
        const QModelIndex index = Model.index(row, column);
        Cell cell;
        cell.Text = index.data(Qt::DisplayRole).toString();
        const QVariant font = index.data(Qt::FontRole);
        cell.Font = font.isValid() ? font.value<QFont>().resolve(BodyFont) : BodyFont;
        const QVariant background = index.data(Qt::BackgroundRole);
        cell.Background = background.isValid() ? background.value<QColor>() : QColor(Qt::white);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        cell.Foreground = foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black);
        cell.Alignment = AlignmentOf(index.data(Qt::TextAlignmentRole), Qt::AlignLeft | Qt::AlignVCenter);
        // Without PrintGraphics no image is read, so cells measure and paint as text only.
        if (Graphics)
            cell.Image = index.data(Qt::DecorationRole).value<QPixmap>();
        return cell;
    }

    // Width is the text plus two side pads, and with an image its width plus one more pad between
    // it and the text; height is the taller of the two plus two pads. At Unit 6.25, 100 units of
    // text beside a 16-pixel image give 100 + 100 + 18.75 + 37.5 = 256.25.
    QSizeF Measure(const Cell &cell) const
    {
        const QSizeF text = QFontMetricsF(cell.Font, &Device).size(0, cell.Text);
        const QSizeF image = ImageSize(cell);
        const double width = text.width() + image.width() + (image.isEmpty() ? 0 : PadX()) + 2 * PadX();
        return {width, std::max(text.height(), image.height()) + 2 * PadY()};
    }

    // The image sits at the left of the padded area, centred vertically, and the text starts one
    // pad after it; the border is drawn last, over the fill.
    void Paint(QPainter &painter, const QRectF &rect, const Cell &cell) const
    {
        painter.fillRect(rect, cell.Background);
        QRectF inner = rect.adjusted(PadX(), PadY(), -PadX(), -PadY());
        if (!cell.Image.isNull()) {
            const QSizeF size = ImageSize(cell);
            painter.drawPixmap(QRectF(QPointF(inner.left(), inner.center().y() - size.height() / 2), size),
                               cell.Image, QRectF(cell.Image.rect()));
            inner.setLeft(inner.left() + size.width() + PadX());
        }
        painter.setFont(cell.Font);
        painter.setPen(cell.Foreground);
        painter.drawText(inner, static_cast<int>(cell.Alignment), cell.Text);
        QPen line(QColor(128, 128, 128));
        line.setWidthF(Unit / 2);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }

    const QAbstractItemModel &Model;
    QPrinter &Device;
    bool Graphics;
    double Unit; // device units per screen pixel
    QFont BodyFont;
    QFont HeaderFont;
    std::vector<int> Columns;
    std::vector<int> Rows;
    std::vector<double> ColumnWidths;
    std::vector<double> RowHeights;
    double HeaderHeight = 0;

private:
    double PadX() const { return 3 * Unit; }
    double PadY() const { return 2 * Unit; }
    QSizeF ImageSize(const Cell &cell) const
    {
        return cell.Image.isNull() ? QSizeF() : QSizeF(cell.Image.width() * Unit, cell.Image.height() * Unit);
    }
};

// Consecutive runs of items whose sizes add up to no more than `room`, each
// run holding at least one item.
std::vector<std::pair<size_t, size_t>> Bands(const std::vector<double> &sizes, size_t first, double room)
{
    // An item opens a new run only when the current run already holds one and would grow past
    // room, so an item larger than room gets a run alone. Sizes 40, 50, 30, 70 from 0 with room
    // 100 give [0,2) and [2,4).
    std::vector<std::pair<size_t, size_t>> bands;
    size_t start = first;
    double used = 0;
    for (size_t i = first; i < sizes.size(); ++i) {
        if (i > start && used + sizes[i] > room) {
            bands.emplace_back(start, i);
            start = i;
            used = 0;
        }
        used += sizes[i];
    }
    // With no item from first on, one empty run is still returned, so a grid with no shown rows,
    // or with only the repeated column, still prints a page.
    if (start < sizes.size() || bands.empty())
        bands.emplace_back(start, sizes.size());
    return bands;
}

} // namespace

// False without printing when the view has no model or the printer does not begin; otherwise
// whatever ending the painter returns.
bool PrintGrid(const QTableView &view, QPrinter &printer, const GridPrintSettings &settings)
{
    if (!view.model())
        return false;
    printer.setDocName(settings.JobName);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const GridLayout grid(view, printer, settings.PrintGraphics);
    const QRectF page(QPointF(0, 0), QSizeF(printer.width(), printer.height()));
    const QFontMetricsF bandMetrics(grid.BodyFont, &printer);
    // A band of one and a half body lines at top and bottom holds the title, time and page number;
    // the grid fills the area between.
    const double band = bandMetrics.lineSpacing() * 1.5;
    const QRectF area = page.adjusted(0, band, 0, -band);

    // The station column repeats on every page beside the columns of that page.
    const bool fixedColumn = !grid.Columns.empty() && grid.Columns.front() == 0;
    const double fixedWidth = fixedColumn ? grid.ColumnWidths.front() : 0;
    double totalWidth = 0;
    for (double w : grid.ColumnWidths)
        totalWidth += w;
    // Scale drops below 1 only when fitting and the grid is wider than the area: a 3000-unit grid
    // on a 2400-unit area prints at 0.8.
    const double scale =
        settings.FitToPageWidth && totalWidth > area.width() ? area.width() / totalWidth : 1.0;
    const size_t firstFree = fixedColumn ? 1 : 0;
    // Fitting keeps all free columns in one run; otherwise they are cut to the width left beside
    // the repeated column, divided by scale because the grid is drawn scaled.
    const auto columnBands =
        settings.FitToPageWidth
            ? std::vector<std::pair<size_t, size_t>>{{firstFree, grid.Columns.size()}}
            : Bands(grid.ColumnWidths, firstFree, area.width() / scale - fixedWidth);
    // Row runs fill the height under the header, which repeats on each page; a scale below 1 lets
    // more rows fit.
    const auto rowBands = Bands(grid.RowHeights, 0, area.height() / scale - grid.HeaderHeight);

    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Column runs outside, row runs inside: pages go down the rows first, then across, so two
    // column runs and three row runs make 6 pages.
    const int pages = static_cast<int>(columnBands.size() * rowBands.size());
    int pageNumber = 0;
    for (const auto &columns : columnBands)
        for (const auto &rows : rowBands) {
            if (pageNumber++ > 0)
                printer.newPage();
            // Without this, the previous page's translate and scale would add to this page's.
            painter.resetTransform();
            painter.setFont(grid.BodyFont);
            // A pen equal to the painter's default is not passed on to a
            // printer that ran a job before, which keeps that job's last pen.
            painter.setPen(Qt::NoPen);
            painter.setPen(Qt::black);
            painter.drawText(page, Qt::AlignLeft | Qt::AlignTop, settings.TitleText);
            painter.drawText(page, Qt::AlignRight | Qt::AlignTop, printed);
            painter.drawText(page, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("%1/%2").arg(pageNumber).arg(pages));

            painter.translate(area.topLeft());
            painter.scale(scale, scale);
            // Positions into Columns and ColumnWidths: the repeated column first, then those of
            // this run.
            std::vector<size_t> shown;
            if (fixedColumn)
                shown.push_back(0);
            for (size_t i = columns.first; i < columns.second; ++i)
                shown.push_back(i);
            double x = 0;
            for (size_t i : shown) {
                const double w = grid.ColumnWidths[i];
                const int column = grid.Columns[i];
                grid.Paint(painter, QRectF(x, 0, w, grid.HeaderHeight), grid.HeaderCell(column));
                double y = grid.HeaderHeight;
                for (size_t r = rows.first; r < rows.second; ++r) {
                    grid.Paint(painter, QRectF(x, y, w, grid.RowHeights[r]), grid.BodyCell(grid.Rows[r], column));
                    y += grid.RowHeights[r];
                }
                x += w;
            }
        }
    return painter.end();
}

} // namespace platform
