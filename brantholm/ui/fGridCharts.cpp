// The result window's chart layout: equal scales on the plan and profile
// charts, redone 300 ms after the last resize of a chart and whenever a
// chart page is brought to the front.
#include "brantholm/core/export/Chartscale.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QEvent>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>

namespace {

// Restarts the layout timer on every resize of a chart.
class TChartResizeWatch : public QObject {
public:
    TChartResizeWatch(QTimer *timer, QObject *parent)
        : QObject(parent)
        , Timer(timer)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each resize restarts the single-shot timer, so a drag that resizes a chart many times
        // gives one layout, 300 ms after the last resize.
        if (event->type() == QEvent::Resize)
            Timer->start();
        // The event is passed on, so the chart view still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer *Timer;
};

void SetAxis(QChartView *view, Qt::Orientation orientation, TAxisRange range)
{
    const QList<QAbstractAxis *> axes = view->chart()->axes(orientation);
    // Only the first axis of that orientation is set, and only when it is a value axis; a chart
    // without one keeps its axes unchanged.
    if (auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.front())) {
        range = DrawableRange(range);
        axis->setRange(range.Minimum, range.Maximum);
    }
}

} // namespace

void TGridForm::CreateChartLayout()
{
    TimerResize = new QTimer(this);
    TimerResize->setObjectName(QStringLiteral("TimerResize"));
    TimerResize->setInterval(300);
    TimerResize->setSingleShot(true);
    connect(TimerResize, &QTimer::timeout, this, &TGridForm::TabChartShow);
    // One filter, parented to the form and freed with it, serves all three chart views.
    auto *watch = new TChartResizeWatch(TimerResize, this);
    for (QChartView *view : {ChartNS, ChartEW, ChartPlan})
        view->installEventFilter(watch);
    // The grid and location pages hold no chart, so only a change to a chart page redoes the
    // layout.
    connect(PageControlResults, &QTabWidget::currentChanged, this, [this] {
        if (PageControlResults->currentWidget() != TabGrid && PageControlResults->currentWidget() != TabLocation)
            TabChartShow();
    });
}

void TGridForm::TabChartShow()
{
    try {
        // Stopping the timer first keeps a resize still pending from running the layout a second
        // time.
        TimerResize->stop();
        // Without a Setup form, or with equal scales off, every axis keeps the range it has.
        if (!Main.SetupForm || !Main.SetupForm->CheckEqualScales->isChecked())
            return;
        QWidget *page = PageControlResults->currentWidget();
        auto *active = page ? page->findChild<QChartView *>() : nullptr;
        if (!active)
            return;
        const QRectF area = active->chart()->plotArea();
        const std::optional<TChartAxes> axes =
            EqualScaleAxes(ChartExtremes(Grid), area.width(), area.height(),
                           Main.SetupForm->CheckPermitVariableVerticalScale->isChecked());
        // No axes from EqualScaleAxes leaves every chart as it is.
        if (!axes)
            return;
        SetAxis(ChartPlan, Qt::Horizontal, axes->PlanBottom);
        SetAxis(ChartPlan, Qt::Vertical, axes->PlanLeft);
        SetAxis(ChartNS, Qt::Horizontal, axes->NSBottom);
        // The NS and EW charts share ProfileLeft, so both profiles get the same vertical range.
        SetAxis(ChartNS, Qt::Vertical, axes->ProfileLeft);
        SetAxis(ChartEW, Qt::Horizontal, axes->EWBottom);
        SetAxis(ChartEW, Qt::Vertical, axes->ProfileLeft);
    }
    VORTREL_CATCH("TGridForm")
}
