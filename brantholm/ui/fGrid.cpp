/*
 * Builds and runs the result window of one hole: a tab widget holding the result grid, three gyro
 * charts and the location page, above a status bar. TResultGridModel shows the rows of the form's
 * TResultGrid to the table view by reference, so each change to the grid goes through ShowGrid,
 * which resets the model, hides columns and rows, fits the column widths and refills the chart
 * series. Rebuilds and recomputes take their inputs from Sources(), which first reloads Display
 * from the main window, and they mark the grid unsaved. Picking a reference row links SetPickMode,
 * PickRow and the Picked signal to WaitForPick's local event loop. Closing goes through
 * FormCloseQuery unless CloseAgreed or CloseWithoutAsking lets it skip the question.
 */
#include "brantholm/ui/fGrid.h"

#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/results/Coordinates.h"
#include "brantholm/core/results/Gridedits.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/hole/Referencecontroller.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultnames.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fGridEdits.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ui/FolderDialog.h"
#include "lib/common/Utils.h"

#include <QAbstractTableModel>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Help topics of the result window and of its charts.
constexpr int kHelpContext = 660;
constexpr int kChartHelpContext = 670;

QColor ToColour(const TRgb &rgb) { return QColor(rgb.Red, rgb.Green, rgb.Blue); }

// The marker bars: 8 x 17 pixels, upper colour over lower colour with a
// diagonal blend between them.
const QPixmap &MarkerImage(int image)
{
    // The bar colours are built once into a static cache; indexes outside 0-8 are clamped, so a
    // bad image number shows an end bar and never reads out of range.
    static const TRgb green{0, 255, 0}, yellow{255, 255, 0}, red{255, 0, 0};
    struct Pair {
        TRgb upper, lower;
    };
    // Indexed by a cell's Image value; entry 0 is yellow over red, entry 1 plain green.
    static const Pair pairs[9] = {{yellow, red},   {green, green}, {green, red},    {green, yellow}, {red, red},
                                  {red, green},    {red, yellow},  {yellow, yellow}, {yellow, green}};
    static QPixmap images[9];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 9; ++i) {
            QImage bar(8, 17, QImage::Format_RGB32);
            // A pixel is upper when y + x/2 < 10, which slopes the boundary: at x = 0 rows 0-9 are
            // upper, while at x = 7 (x/2 = 3) only rows 0-6 are.
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 8; ++x)
                    bar.setPixelColor(x, y, ToColour(y + x / 2 < 10 ? pairs[i].upper : pairs[i].lower));
            images[i] = QPixmap::fromImage(bar);
        }
        made = true;
    }
    return images[std::clamp(image, 0, 8)];
}

// One column-group toggle button: groupIndex is the bit position it stands for in the
// column-display mask, and downColour, when present, is the checked background; without it the
// style's default checked look applies.
struct GroupButtonInfo {
    const char *name;
    const char *caption;
    const char *hint;
    int groupIndex;
    std::optional<TRgb> downColour;
};

// Groups 1-8 pick column sets; 9 and 10 follow a separator in the tool bar.
const GroupButtonInfo kGroupButtons[] = {
    {"ButtonDisplayTime", "Time", "Display station time (UTM)", 1, TRgb{255, 255, 255}},
    {"ButtonDisplayBasic", "Basic", "Display depth, dip, and azimuth", 2, TRgb{153, 255, 255}},
    {"ButtonDisplayCoordinate", "Coordinates", "Display coordinates derived from gyro data", 3, TRgb{255, 204, 204}},
    {"ButtonDisplayExtra", "Extra", "Display toolface and temperature", 4, TRgb{204, 255, 204}},
    {"ButtonDisplayMag", "Magnetic", "Display magnetic angles and coordinates", 5, TRgb{255, 255, 204}},
    {"ButtonDisplayQuality", "Quality", "Display quality control parameters", 6, TRgb{153, 255, 204}},
    {"ButtonDisplayMethod", "Method", "Display processing method details", 7, TRgb{204, 153, 255}},
    {"ButtonDisplayRawData", "Raw data", "Display raw accelerometer and magnetometer data", 8, TRgb{204, 204, 255}},
    {"ButtonShowPause", "Show pause", "Display stations related to pause intervals", 9, std::nullopt},
    {"ButtonShowSecondary", "Secondary", "Display results related to the secondary toolface offset", 10, std::nullopt},
};

} // namespace

// The table view's model: the rows of the result grid as they stand.
class TResultGridModel : public QAbstractTableModel {
public:
    // Keeps references only, so the grid and the column table must outlive the model; the form
    // owns both the grid and the model, and the columns belong to the main window.
    TResultGridModel(const TResultGrid &grid, const TResultColumns &columns, QObject *parent)
        : QAbstractTableModel(parent)
        , Grid(grid)
        , Columns(columns)
    {
    }
    // A flat table: any valid parent has no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : Grid.RowCount(); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : RESULT_COLUMN_COUNT; }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        // Grid rows are counted from 1 in GridResultCanEditCell, model rows from 0, hence the + 1
        // (PickRow does the same).
        if (index.isValid() && GridResultCanEditCell(Grid, index.row() + 1, index.column()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Guards a view asking for a row the grid no longer has before the model is reset.
        if (!index.isValid() || index.row() >= Grid.RowCount())
            return {};
        const TResultCell &cell = Grid.Row(index.row()).Cells[static_cast<size_t>(index.column())];
        switch (role) {
        case Qt::DisplayRole:
            return cell.Text;
        case Qt::BackgroundRole:
            return cell.Background ? QVariant(ToColour(*cell.Background)) : QVariant();
        case Qt::ForegroundRole:
            return ToColour(cell.Foreground);
        case Qt::FontRole: {
            // Returning nothing leaves the view's own font in place for plain cells.
            if (!cell.Bold && !cell.Italic)
                return {};
            QFont font;
            font.setBold(cell.Bold);
            font.setItalic(cell.Italic);
            return font;
        }
        case Qt::DecorationRole:
            return cell.Image == MARKER_NONE ? QVariant() : QVariant(MarkerImage(cell.Image));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(index.column()));
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Vertical or out-of-range sections fall back to the base class, so the hidden vertical
        // header keeps default numbers.
        if (orientation != Qt::Horizontal || section < 0 || section >= RESULT_COLUMN_COUNT)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return Grid.HeaderText(section);
        if (role == Qt::ToolTipRole)
            return Columns.ColumnHints.value(section);
        return {};
    }
    // The grid changes in place rather than through row signals, so the only way the view learns
    // of new rows, texts and colours is a full reset.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    static Qt::Alignment Alignment(int column)
    {
        // Any alignment other than centre or left is shown right-aligned with vertical centring.
        switch (TResultGrid::Alignment(column)) {
        case TCellAlignment::Centre:
            return Qt::AlignCenter;
        case TCellAlignment::Left:
            return Qt::AlignLeft | Qt::AlignVCenter;
        default:
            return Qt::AlignRight | Qt::AlignVCenter;
        }
    }
    const TResultGrid &Grid;
    const TResultColumns &Columns;
};

TGridForm::TGridForm(TBrantholm &main, int holeIndex, QWidget *parent)
    : QWidget(parent)
    , Grid(holeIndex, main.Columns, static_cast<uint32_t>(main.ColumnDisplay))
    , Main(main)
{
    try {
        // Runs before the widgets exist, with the default survey, so Display holds usable factors
        // before anything reads them.
        RefreshDisplay();
        // F1 in the window, its pages and bars; the charts and the location
        // page have their own topics.
        setProperty("HelpContext", kHelpContext);
        Survey.DataDirectory = main.DataDirectory;
        StatusBarResults = new QStatusBar;
        PageControlResults = new QTabWidget;
        TabGrid = new QWidget;
        TabNS = new QWidget;
        TabEW = new QWidget;
        TabPlan = new QWidget;
        TabLocation = new QWidget;
        PageControlResults->addTab(TabGrid, QStringLiteral("Grid"));
        PageControlResults->addTab(TabNS, QStringLiteral("North-South"));
        PageControlResults->addTab(TabEW, QStringLiteral("East-West"));
        PageControlResults->addTab(TabPlan, QStringLiteral("Plan"));
        PageControlResults->addTab(TabLocation, QStringLiteral("Location, declination, and offsets"));
        // The tab pages must exist first: each chart view is laid into its page.
        CreateCharts();
        CreateLocationPage();
        CreateChartLayout();
        // The chart pages start disabled, and SelectNextPage skips disabled pages until they are
        // enabled.
        for (QWidget *chart : {TabNS, TabEW, TabPlan})
            chart->setEnabled(false);

        ToolBarGrid = new QToolBar;
        ToolBarGrid->setObjectName(QStringLiteral("ToolBarGrid"));
        for (const GroupButtonInfo &info : kGroupButtons) {
            // Puts a separator before "Show pause", parting the two show toggles from the display
            // groups.
            if (info.groupIndex == 9)
                ToolBarGrid->addSeparator();
            auto *button = new QToolButton;
            button->setObjectName(QString::fromLatin1(info.name));
            button->setText(QString::fromLatin1(info.caption));
            button->setToolTip(QString::fromLatin1(info.hint));
            button->setCheckable(true);
            button->setProperty("GroupIndex", info.groupIndex);
            if (info.downColour) {
                const TRgb c = *info.downColour;
                button->setStyleSheet(QStringLiteral("QToolButton:checked { background-color: rgb(%1,%2,%3); }")
                                          .arg(c.Red)
                                          .arg(c.Green)
                                          .arg(c.Blue));
            }
            // Example: ColumnDisplay 0x0C checks the buttons of group indexes 2 and 3 (bits 4 and
            // 8); the button whose bit equals GROUP_TIME starts checked whatever the saved mask
            // holds.
            const uint32_t bit = 1u << info.groupIndex;
            button->setChecked((static_cast<uint32_t>(main.ColumnDisplay) & bit) != 0 || bit == GROUP_TIME);
            ToolBarGrid->addWidget(button);
            GroupButtons.push_back(button);
            // Connected after setChecked, so the initial state fires no toggle; each later toggle
            // reapplies the column groups to the grid.
            connect(button, &QToolButton::toggled, this, [this] { vApplyColumnGroups(); });
        }
        auto *exportExcel = new QToolButton;
        exportExcel->setObjectName(QStringLiteral("ButtonExportExcel"));
        exportExcel->setText(QStringLiteral("Export Excel"));
        exportExcel->setToolTip(QStringLiteral("Export visible grid results to an Excel(tm) file"));
        auto *exportCells = new QToolButton;
        exportCells->setObjectName(QStringLiteral("ButtonExport"));
        exportCells->setText(QStringLiteral("Export"));
        ToolBarGrid->addSeparator();
        ToolBarGrid->addWidget(exportExcel);
        ToolBarGrid->addWidget(exportCells);
        connect(exportExcel, &QToolButton::clicked, this, &TGridForm::ButtonExportExcelClick);
        connect(exportCells, &QToolButton::clicked, this, &TGridForm::ButtonExportClick);

        GridResult = new QTableView;
        GridResult->setObjectName(QStringLiteral("GridResult"));
        Model = new TResultGridModel(Grid, main.Columns, this);
        GridResult->setModel(Model);
        GridResult->setSortingEnabled(false); // the user never sorts the grid
        GridResult->verticalHeader()->hide();
        // Default sizes follow the screen's resolution; the set widths below do not.
        GridResult->horizontalHeader()->setDefaultSectionSize(static_cast<int>(46 * ScaleX));
        GridResult->verticalHeader()->setDefaultSectionSize(static_cast<int>(20 * ScaleY));
        QFont headerFont = GridResult->horizontalHeader()->font();
        headerFont.setBold(true);
        GridResult->horizontalHeader()->setFont(headerFont);
        // Fixed pixel widths for the first columns; FitColumnsToValues later widens each visible
        // column to its values.
        GridResult->setColumnWidth(COL_STATION, 50);
        GridResult->setColumnWidth(COL_TIME, 120);
        for (int c : {COL_DEPTH, COL_GYRO_ELEVATION, COL_MAG_ELEVATION})
            GridResult->setColumnWidth(c, 54);
        // Turns the clicked model row into the grid's 1-based row; PickRow ignores the click
        // unless a pick is in progress.
        connect(GridResult, &QTableView::clicked, this, [this](const QModelIndex &index) { PickRow(index.row() + 1); });
        InstallGridEdits(*this, main);

        auto *gridLayout = new QVBoxLayout(TabGrid);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->addWidget(ToolBarGrid);
        gridLayout->addWidget(GridResult);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(PageControlResults);
        layout->addWidget(StatusBarResults);

        // Needs the charts and the location page made above, since it titles their axes and unit
        // labels.
        vShowUnitTexts();
        // Without a setup form the zero-vertical inclination title is not used; the title is set
        // before vSetHeaderTexts so the headers take it.
        Main.Columns.SetInclinationTitle(Main.SetupForm && Main.SetupForm->CheckZeroAngleVertical->isChecked());
        Grid.vSetHeaderTexts(Main.Columns);
        // Names in the remembered folder until the survey's own folder is
        // set: only that one claims the hole's names among the survey's holes.
        vShowSurvey(false);
    }
    VORTREL_CATCH("TGridForm")
}

TGridForm::~TGridForm() = default;

// The MDI sub-window when the form is embedded in one, else the form itself, so closing the frame
// closes the whole window.
QWidget *TGridForm::Frame()
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    return frame ? static_cast<QWidget *>(frame) : this;
}

// Makes three charts, each with a collar series in green with its points shown and data and
// smoothed series in red, and files each series in ChartSeries by its TChartSeries kind for
// ShowCharts to fill.
void TGridForm::CreateCharts()
{
    const QString hole = Main.Holes->At(Grid.HoleIndex).HoleName;
    struct ChartInfo {
        QWidget *page;
        QChartView **view;
        QString title;
        TChartSeries collar, data, smooth;
    };
    const ChartInfo charts[] = {
        {TabNS, &ChartNS, QStringLiteral("Gyro north-south profile (%1)").arg(hole), SERIES_NS_COLLAR, SERIES_NS_DATA,
         SERIES_NS_SMOOTH},
        {TabEW, &ChartEW, QStringLiteral("Gyro east-west profile (%1)").arg(hole), SERIES_EW_COLLAR, SERIES_EW_DATA,
         SERIES_EW_SMOOTH},
        {TabPlan, &ChartPlan, QStringLiteral("Gyro plan view (%1)").arg(hole), SERIES_PLAN_COLLAR, SERIES_PLAN_DATA,
         SERIES_PLAN_SMOOTH},
    };
    for (const ChartInfo &info : charts) {
        auto *chart = new QChart;
        chart->setTitle(info.title);
        chart->legend()->hide();
        // The axes' numbers as the user writes them (FloatToText's format).
        QLocale user;
        user.setNumberOptions(QLocale::OmitGroupSeparator);
        chart->setLocale(user);
        chart->setLocalizeNumbers(true);
        auto *bottom = new QValueAxis;
        auto *left = new QValueAxis;
        chart->addAxis(bottom, Qt::AlignBottom);
        chart->addAxis(left, Qt::AlignLeft);
        for (TChartSeries kind : {info.collar, info.data, info.smooth}) {
            auto *series = new QLineSeries;
            series->setColor(kind == info.collar ? Qt::green : Qt::red);
            series->setPointsVisible(kind == info.collar);
            chart->addSeries(series);
            series->attachAxis(bottom);
            series->attachAxis(left);
            ChartSeries[kind] = series;
        }
        *info.view = new QChartView(chart);
        (*info.view)->setProperty("HelpContext", kChartHelpContext);
        auto *layout = new QVBoxLayout(info.page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(*info.view);
    }
}

// Titles each axis as quantity plus depth unit, e.g. "Easting (ft)" when DepthUnitText is "ft", so
// it must run again after a unit change.
void TGridForm::vShowUnitTexts()
{
    const QString unit = Main.DepthUnitText;
    const auto title = [&unit](const char *quantity) {
        return QStringLiteral("%1 (%2)").arg(QLatin1String(quantity), unit);
    };
    struct AxisTitles {
        QChartView *view;
        const char *bottom, *left;
    };
    for (const AxisTitles &axes : {AxisTitles{ChartNS, "Northing", "Elevation"},
                                   AxisTitles{ChartEW, "Easting", "Elevation"},
                                   AxisTitles{ChartPlan, "Easting", "Northing"}}) {
        for (QAbstractAxis *axis : axes.view->chart()->axes(Qt::Horizontal))
            axis->setTitleText(title(axes.bottom));
        for (QAbstractAxis *axis : axes.view->chart()->axes(Qt::Vertical))
            axis->setTitleText(title(axes.left));
    }
    // Location edits before EDIT_DECLINATION hold lengths and take the depth unit; from the
    // declination on they take the angle unit. LocationUnit must already be filled by the location
    // page.
    for (int e = 0; e < LOCATION_EDIT_COUNT; ++e)
        LocationUnit[static_cast<size_t>(e)]->setText(e < EDIT_DECLINATION ? Main.DepthUnitText : Main.AngleUnitText);
}

void TGridForm::vApplyUnits()
{
    try {
        vShowUnitTexts();
        RefreshDisplay();
        // ShownDisplay holds the factors the grid was last built with; they are compared with the
        // freshly loaded Display to see whether the shown numbers are out of date.
        const TResultDisplay &shown = Grid.ShownDisplay();
        const bool otherUnits = shown.DepthFactor != Display.DepthFactor || shown.AngleFactor != Display.AngleFactor ||
                                shown.FullCircle != Display.FullCircle ||
                                shown.TemperatureScale != Display.TemperatureScale ||
                                shown.TemperatureOffset != Display.TemperatureOffset;
        // Only a filled grid is rebuilt; it keeps its preliminary state and the top-left selected
        // cell survives the rebuild.
        if (otherUnits && Grid.GridFilled()) {
            const TGridCell kept = SelectionTopLeft(*GridResult);
            Grid.vRebuildGrid(Sources(), Grid.Preliminary());
            ShowGrid();
            SelectCell(*GridResult, kept);
        }
        // Values typed on the location page and not applied were in the old units.
        if (PageControlResults->currentWidget() == TabLocation)
            vKeepTypedLocationValues();
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::ShowCharts()
{
    // Nothing to fill before the charts exist.
    if (!ChartNS)
        return;
    for (int kind = 0; kind < SERIES_COUNT; ++kind) {
        QList<QPointF> points;
        for (const TChartPoint &p : Grid.Series(static_cast<TChartSeries>(kind)))
            points.append(QPointF(p.X, p.Y));
        ChartSeries[static_cast<size_t>(kind)]->replace(points);
    }
    // Each axis spans the points of its chart.
    for (QChartView *view : {ChartNS, ChartEW, ChartPlan}) {
        // The box grows point by point from the first point; first stays true for a chart with no
        // points, which then keeps its old axis ranges.
        QRectF box;
        bool first = true;
        for (QAbstractSeries *series : view->chart()->series())
            for (const QPointF &p : static_cast<QLineSeries *>(series)->points()) {
                box = first ? QRectF(p, p) : box.united(QRectF(p, p));
                first = false;
            }
        const QList<QAbstractAxis *> bottom = view->chart()->axes(Qt::Horizontal);
        const QList<QAbstractAxis *> left = view->chart()->axes(Qt::Vertical);
        if (!first && !bottom.isEmpty() && !left.isEmpty()) {
            // The margin is 5% of the larger span but at least 1: points spanning 200 by 50 give a
            // margin of 10 and ranges -10 to 210 and -10 to 60, and a single point gets a margin
            // of 1.
            const double margin = std::max(1.0, std::max(box.width(), box.height()) * 0.05);
            bottom[0]->setRange(box.left() - margin, box.right() + margin);
            // QRectF's top is the smallest y, so the vertical range runs from minimum to maximum.
            left[0]->setRange(box.top() - margin, box.bottom() + margin);
        }
    }
    TimerResize->start();
}

// Gives 0 for a series that was never made.
int TGridForm::ChartPoints(TChartSeries series) const
{
    const QLineSeries *line = ChartSeries[static_cast<size_t>(series)];
    return line ? static_cast<int>(line->count()) : 0;
}

void TGridForm::SetSurvey(const TGridSurvey &survey)
{
    // Claims result-file names among the survey's holes only when the survey has its own folder.
    Survey = survey;
    vShowSurvey(!Survey.DataDirectory.isEmpty());
}

void TGridForm::vShowSurvey(bool claimNames)
{
    const QString holeName = Main.Holes->At(Grid.HoleIndex).HoleName;
    if (claimNames)
        vSetResultFileNames(Grid, Survey.DataDirectory, holeName, Main.ResultNames, Main.QuietMode());
    else
        vSetResultFileNames(Grid, Survey.DataDirectory, holeName);
    // The folder as a person reads it: a name of bytes that are no UTF-8 in
    // the 8-bit code page (the printouts' headings take the title).
    setWindowTitle(platform::ShownFileName(Survey.DataDirectory) + holeName);
    // The new survey's format version and instrument type change the display factors and the
    // columns a data format shows, so both are reloaded.
    RefreshDisplay();
    vApplyColumnGroups();
}

void TGridForm::RefreshDisplay()
{
    Display = Main.ResultDisplay(Survey.DataFormatVersion, Survey.InstrumentType);
}

// Reloads Display on every call so each rebuild or recompute uses the main window's current units
// and settings.
TResultGrid::Sources TGridForm::Sources()
{
    RefreshDisplay();
    return {*Main.Holes, *Main.StaticStations, Main.Columns, Main.Switches, Display};
}

void TGridForm::ShowGrid()
{
    // The reset comes first so the view has the grid's new row count before rows and columns are
    // hidden.
    Model->Reset();
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
        GridResult->setColumnHidden(c, Grid.ColumnHidden(c));
    for (int r = 0; r < Grid.RowCount(); ++r)
        GridResult->setRowHidden(r, Grid.RowHidden(r));
    FitColumnsToValues();
    ShowCharts();
}

// Measures a "0" item with the style, once plain and once with the 8 x 17 marker as its
// decoration; the difference is the space a marker adds, spacing included, and is never below 0.
int MarkerWidth(const QTableView &grid)
{
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    option.font = grid.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.text = QStringLiteral("0");
    option.features = QStyleOptionViewItem::HasDisplay;
    option.decorationPosition = QStyleOptionViewItem::Left;
    const int plain = grid.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &grid).width();
    const QPixmap &marker = MarkerImage(0);
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.icon = QIcon(marker);
    option.decorationSize = marker.size() / marker.devicePixelRatio();
    const int marked = grid.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &grid).width();
    return std::max(0, marked - plain);
}

void TGridForm::FitColumnsToValues()
{
    // Every value shown fits its column (coordinates, azimuths, time stamps)
    // beside its marker bar, with the margin inside which the grid's hints
    // count a text as fitting.
    constexpr int kMargin = 14;
    // Width of a column = widest of its header text and each cell's text (bold font for bold
    // cells) plus the marker space when the cell has one, then kMargin: e.g. header 40, widest
    // text 52 with a marker of 12 gives 64 + 14 = 78 pixels.
    const int marker = MarkerWidth(*GridResult);
    const QFontMetrics header(GridResult->horizontalHeader()->font());
    QFont bold = GridResult->font();
    bold.setBold(true);
    const QFontMetrics plain(GridResult->font());
    const QFontMetrics marked(bold);
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c) {
        // Hidden columns keep the width they had.
        if (Grid.ColumnHidden(c))
            continue;
        int widest = header.horizontalAdvance(Grid.HeaderText(c));
        for (int r = 0; r < Grid.RowCount(); ++r) {
            const TResultCell &cell = Grid.Row(r).Cells[static_cast<size_t>(c)];
            widest = std::max(widest, (cell.Bold ? marked : plain).horizontalAdvance(cell.Text) +
                                          (cell.Image == MARKER_NONE ? 0 : marker));
        }
        GridResult->setColumnWidth(c, widest + kMargin);
    }
}

int TGridForm::vRebuildGrid(bool preliminary)
{
    // New results: whatever a save wrote before them is out of date.
    Grid.Saved = false;
    const int status = Grid.vRebuildGrid(Sources(), preliminary);
    ShowGrid();
    if (Grid.RowCount() > 0 && GridResult->model())
        GridResult->setCurrentIndex(Model->index(0, std::min(1, RESULT_COLUMN_COUNT - 1)));
    return status;
}

void TGridForm::vRecomputeAndRedisplay()
{
    // KeepSelection is a one-shot request: the top-left cell is read before the recompute, put
    // back after it, and the flag cleared.
    const TGridCell kept = KeepSelection ? SelectionTopLeft(*GridResult) : TGridCell{};
    // Recomputed results (a pick, an edit, the location page) are unsaved.
    Grid.Saved = false;
    try {
        Grid.vRecomputeAndRedisplay(Sources(), Main.ElevationPositiveUp);
        ShowGrid();
    }
    VORTREL_CATCH("TGridForm")
    if (KeepSelection) {
        SelectCell(*GridResult, kept);
        KeepSelection = false;
    }
}

void TGridForm::vSortStationsByNumber(int holeIndex)
{
    ::vSortStationsByNumber(*Main.Holes, *Main.StaticStations, holeIndex);
}

uint32_t TGridForm::ButtonBits() const
{
    uint32_t bits = 0;
    for (const QToolButton *button : GroupButtons)
        if (button->isChecked())
            bits |= 1u << (button->property("GroupIndex").toInt() & 31);
    return bits;
}

QToolButton *TGridForm::GroupButton(uint32_t bit) const
{
    // Null when no button has that bit.
    for (QToolButton *button : GroupButtons)
        if ((1u << button->property("GroupIndex").toInt()) == bit)
            return button;
    return nullptr;
}

void TGridForm::vApplyColumnGroups()
{
    try {
        // Before the model exists there is no grid view to apply the groups to.
        if (!Model)
            return;
        Grid.vSetColumnDisplay(ButtonBits(), Survey.DataFormatVersion);
        ShowGrid();
    }
    VORTREL_CATCH("TGridForm")
}

// Stores the checked groups with bit 0 cleared for the main window to keep.
void TGridForm::vSaveColumnGroups() { Main.ColumnDisplay = static_cast<int>(ButtonBits() & ~1u); }

bool TGridForm::ShowsLocationTab() const { return PageControlResults->currentWidget() == TabLocation; }

void TGridForm::SelectNextPage(bool forward)
{
    const int count = PageControlResults->count();
    int index = PageControlResults->currentIndex();
    for (int step = 0; step < count; ++step) {
        // Backward steps add count - 1 rather than subtract 1 so the modulo stays positive: with 5
        // pages, page 0 goes back to 4. After count steps the loop comes back to the page it
        // started from.
        index = (index + (forward ? 1 : count - 1)) % count;
        if (PageControlResults->isTabEnabled(index))
            break;
    }
    PageControlResults->setCurrentIndex(index);
    QWidget *page = PageControlResults->currentWidget();
    if (page == TabGrid)
        GridResult->setFocus();
    else if (page == TabLocation)
        LocationEdit[EDIT_EAST]->setFocus();
    else // a chart page takes no input: the page control has the focus
        PageControlResults->tabBar()->setFocus();
}

int TGridForm::SaveResultFiles() { return ::SaveResultFiles(Grid, Main.Columns, Main.QuietMode()); }

void TGridForm::FormActivate()
{
    Main.setWindowIconText(QStringLiteral("Hole ") + Main.Holes->At(Grid.HoleIndex).HoleName);
}

void TGridForm::ButtonExportClick()
{
    try {
        // Exports only once the values typed in the grid are taken; if they are refused nothing is
        // written.
        if (Main.bTakeTypedValues(*this))
            ExportGridImage(Grid, Survey.DataDirectory, Main.QuietMode());
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::ButtonExportExcelClick()
{
    try {
        // The workbook holds the results with what is typed in the grid.
        if (!Main.bTakeTypedValues(*this))
            return;
        QString proposal = DefaultExcelFileName(Survey.DataDirectory, Main.Holes->At(Grid.HoleIndex).HoleName);
        // Repeats until a file is written, the save dialog is cancelled (empty name) or the user
        // declines a new file after a merge is refused.
        for (;;) {
            const QString name = platform::ChooseFileToSave(this, QStringLiteral("Export Excel™"), proposal,
                                                            QStringLiteral("Excel (*.xls)"));
            if (name.isEmpty())
                return;
            QString refusal;
            if (ExportExcel(Grid, name, Main.QuietMode(), &refusal) != SAVE_MERGE_REFUSED)
                return;
            // The user's workbook stays as it is; a new file is offered instead.
            if (!ConfirmYesNo(refusal + QStringLiteral("\rWrite the results to a new file instead?"), nullptr, QString(),
                              false, Main.QuietMode()))
                return;
            // The new proposal sits beside the refused file: "/data/H1.xls" becomes "/data/H1 -
            // Gyro Data.xls".
            proposal = platform::FolderOf(name) + QLatin1Char('/') + platform::StemOf(name)
                       + QStringLiteral(" - Gyro Data.xls");
        }
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // UniqueConnection keeps repeated shows from connecting the activation handler more than once.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        connect(frame, &QMdiSubWindow::aboutToActivate, this, &TGridForm::FormActivate, Qt::UniqueConnection);
    // Each showing opens on the grid page with the standing status message.
    PageControlResults->setCurrentWidget(TabGrid);
    vShowStandingStatus();
}

void TGridForm::vShowStandingStatus()
{
    StatusBarResults->showMessage(QStringLiteral("Coordinates computed using minimum curvature (circular arc) "
                                                 "method. Straight-line segments on graphs are illustrative only."));
}

bool TGridForm::FormCloseQuery()
{
    // Checks in order: a close already agreed, an open edit that can't be committed, saved
    // results, quiet mode (which saves without asking), then the user's answer.
    if (CloseWithoutAsking)
        return true;
    if (!bCommitOpenEdit())
        return false;
    if (Grid.Saved)
        return true;
    if (Main.QuietMode()) {
        SaveResultFiles();
        return true;
    }
    const QString name = Main.Holes->At(Grid.HoleIndex).HoleName;
    return ConfirmYesNo(QStringLiteral("Data for \"") + name +
                            QStringLiteral("\" has not been saved. Are you sure you wish to quit "
                                           "and lose all processed results?"),
                        nullptr, QString(), false, Main.QuietMode());
}

void TGridForm::closeEvent(QCloseEvent *event)
{
    try {
        // CloseAgreed is consumed by the exchange, so an agreement covers one close only; when it
        // is unset the query decides.
        const bool mayClose = std::exchange(CloseAgreed, false) || FormCloseQuery();
        if (!mayClose) {
            event->ignore();
            return;
        }
        // Runs only for a window that really closes: the column groups are stored and any pick
        // mode ends before Closed is emitted.
        vSaveColumnGroups();
        Main.setWindowIconText(QStringLiteral("Vortrel®"));
        SetPickMode(TPickMode::None);
        // Only a window that really closes ends a pick wait.
        GridClosed = true;
        event->accept();
        emit Closed();
    }
    VORTREL_CATCH("TGridForm")
}

void TGridForm::SetPickMode(TPickMode mode)
{
    // Entering a pick mode disables both export buttons; only TPickMode::None enables them again.
    PickMode = mode;
    // The exports write the results shown, which wait for the pick as a save does.
    for (const char *button : {"ButtonExportExcel", "ButtonExport"})
        if (auto *tool = findChild<QToolButton *>(QLatin1String(button)))
            tool->setEnabled(mode == TPickMode::None);
    // The cross cursor over the grid marks a pick in progress; leaving pick mode restores the
    // cursor and, for a visible window, the standing status message.
    if (mode == TPickMode::None) {
        GridResult->viewport()->unsetCursor();
        if (isVisible())
            vShowStandingStatus();
    } else {
        GridResult->viewport()->setCursor(Qt::CrossCursor);
    }
}

bool TGridForm::PickRow(int gridRow)
{
    // gridRow is 1-based; a click outside pick mode or on a row without a reference station is not
    // a pick.
    if (PickMode == TPickMode::None || !ReferenceRowStation(Grid, *Main.StaticStations, gridRow))
        return false;
    PickedRow = gridRow;
    ReferencePicked = true;
    emit Picked();
    return true;
}

// Waits in a local event loop until the window picks a row, closes, is destroyed or the
// application quits. The QPointer turns null if the window is destroyed meanwhile; every outcome
// but a pick gives -1.
int TGridForm::WaitForPick(QPointer<TGridForm> window)
{
    if (!window || window->GridClosed)
        return -1;
    // Cleared before waiting so an earlier pick can't end this wait.
    window->ReferencePicked = false;
    {
        QEventLoop loop;
        connect(window.data(), &TGridForm::Picked, &loop, &QEventLoop::quit);
        connect(window.data(), &TGridForm::Closed, &loop, &QEventLoop::quit);
        connect(window.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!window || window->GridClosed || !window->ReferencePicked)
        return -1;
    window->SetPickMode(TPickMode::None);
    // PickedRow is 1-based, hence the - 1, and the result is the picked row's station index.
    return window->Grid.Row(window->PickedRow - 1).StationIndex;
}

int TGridForm::RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                                   TPickMode &pick)
{
    // The modal dialogs below run event loops in which this window can be destroyed; self is
    // checked after each of them, and 1 is returned when it is gone.
    const QPointer<TGridForm> self(this);
    vPropagateReference(context, hole);
    pick = TPickMode::None;
    // Without asking, the given choice is applied directly and the grid recomputed.
    if (!ask) {
        Reference = choice;
        vRecomputeAndRedisplay();
        return 0;
    }
    TAzimuthForm *form = AzimuthFormOf(&Main);
    const bool quiet = context.QuietMode;
    // Only a declined pick confirmation goes round the loop again; every other result returns
    // after one pass.
    for (;;) {
        SetPickMode(TPickMode::None);
        iFillAzimuthList(context, hole, choice);
        // The grid is rebuilt as preliminary so the user sees results while choosing the
        // reference.
        vRebuildGrid(true);
        form->Load(choice, Main.AngleUnitText, Main.DepthUnitText, Main.Switches.CheckInsertZeroDepthShot, quiet);
        int result = AZIMUTH_RESULT_LIST;
        // In quiet mode OK is pressed in code instead of showing the dialog.
        if (quiet) {
            form->ButtonOKClick();
            result = form->result();
        } else {
            form->setWindowTitle(QStringLiteral("Azimuth Reference Entry: ") + context.Holes.At(hole).HoleName);
            result = form->exec();
            if (result < 0) { // the program is quitting: no event loop runs any more
                form->hide();
                result = AZIMUTH_RESULT_CANCEL;
            }
        }
        if (!self)
            return 1;
        form->Store(choice);
        const TTieIn tieIn = form->TieIn();
        // The choice is closed with the dialog's real result; quiet mode then handles it as a list
        // choice.
        vCloseAzimuthChoice(context, choice, result, tieIn);
        if (quiet)
            result = AZIMUTH_RESULT_LIST;
        switch (result) {
        case AZIMUTH_RESULT_LIST:
            break;
        case AZIMUTH_RESULT_PICK:
        case AZIMUTH_RESULT_MAGNETIC: {
            const QString text =
                result == AZIMUTH_RESULT_PICK
                    ? QStringLiteral("Choose the shot to use as the azimuth reference shot.\nThe reference angle "
                                     "entered in the azimuth reference selection dialog will be applied.\nSelect "
                                     "any cell on the static station's row.")
                    : QStringLiteral("Choose the shot to use as a magnetic azimuth/toolface reference.\nSelect any "
                                     "cell on the static station's row.");
            const bool ok = ConfirmOkCancel(text, nullptr, QString(), true, quiet);
            if (!self)
                return 1;
            // Declining the pick confirmation shows the reference dialog again.
            if (!ok)
                continue;
            // The chosen mode stays active on return; PickRow and WaitForPick finish it.
            pick = PickModeOf(result);
            SetPickMode(pick);
            break;
        }
        case AZIMUTH_RESULT_TIE_IN:
            vApplyTieIn(context, hole, tieIn);
            break;
        case AZIMUTH_RESULT_CANCEL:
            // Cancelling closes the window without the unsaved-results question.
            CloseWithoutAsking = true;
            Frame()->close();
            return 1;
        default:
            ShowErrorAt(QStringLiteral("Internal error - REF case %1").arg(result), QStringLiteral(__FILE_NAME__),
                        __LINE__, quiet);
            break;
        }
        GridResult->setFocus();
        return 0;
    }
}

TProcessContext TGridForm::ProcessContext()
{
    // Gathers the main window's shared data and this form's ProcessParameters, then copies the
    // command line's offset and azimuth overrides.
    TProcessContext context{*Main.Holes,      *Main.StaticStations, *Main.StationIntervals,
                            *Main.ShotIntervals, *Main.ProcessShot,  Main.Switches,
                            ProcessParameters};
    context.ActiveCalibration = Main.Calib->ActiveRecord;
    context.QuietMode = Main.QuietMode();
    context.Settings = Main.SettingsKey();
    context.HasPrimaryOffsetOverride = Main.CommandLine.Survey.HasPrimaryOffsetOverride;
    context.HasSecondaryOffsetOverride = Main.CommandLine.Survey.HasSecondaryOffsetOverride;
    const TProcessOverrides &overrides = Main.CommandLine.Process;
    context.HasUserAzimuth = overrides.HasUserAzimuth;
    context.UserAzimuth = overrides.UserAzimuth;
    context.HasSightedAzimuth = overrides.HasSightedAzimuth;
    context.SightedAzimuth = overrides.SightedAzimuth;
    return context;
}

void TGridForm::RunAzimuthReference(int ask)
{
    try {
        TProcessContext context = ProcessContext();
        // Nothing is applied here: the reference hole processing applied stays.
        const std::optional<TAzimuthChoice> applied = Reference;
        TAzimuthChoice choice;
        TPickMode pick = TPickMode::None;
        // ask is treated as a flag: any nonzero value shows the dialog.
        RunAzimuthReference(context, Grid.HoleIndex, ask != 0, choice, pick);
        Reference = applied;
    }
    VORTREL_CATCH("TGridForm")
}

QWidget *CreateGridForm(TBrantholm &main, int hole)
{
    auto *form = new TGridForm(main, hole);
    // Names the form after its hole index, e.g. "HoleGridForm3" for hole 3.
    form->setObjectName(QStringLiteral("HoleGridForm") + QString::number(hole));
    return form;
}
