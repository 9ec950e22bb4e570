/*
 * Sets tool-tip timing through two hooks made on the first call and reused after: a proxy style
 * that answers the wake-up delay, and an application event filter that sets a widget's tip
 * duration as its tip is about to show. The palette is set on every call.
 */
#include "platform/ui/HintTiming.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace platform {

namespace {

// The application's style with the wake-up delay of its tool tips changed.
class HintStyle : public QProxyStyle {
public:
    int showAfterMs = 0;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return showAfterMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Gives every widget that shows a tool tip of its own the hiding time,
// unless the widget chose one itself.
class HintDuration : public QObject {
public:
    int hideAfterMs = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // A widget with a duration of its own (0 or more) keeps it; one marked with kSetHere
            // got its figure here, so a later call's figure replaces it.
            if (widget->toolTipDuration() < 0 || widget->property(kSetHere).toBool()) {
                widget->setToolTipDuration(hideAfterMs);
                widget->setProperty(kSetHere, true);
            }
        }
        // False lets the tool tip event go on to the widget.
        return false;
    }

private:
    static constexpr const char *kSetHere = "platformHintDuration";
};

} // namespace

void SetHintTiming(int showAfterMs, int hideAfterMs, const QColor &background)
{
    // A later call finds its HintStyle installed and changes only the figure.
    auto *style = dynamic_cast<HintStyle *>(QApplication::style());
    if (!style) {
        style = new HintStyle;
        QApplication::setStyle(style);
    }
    style->showAfterMs = showAfterMs;
    static QPointer<HintDuration> duration;
    if (!duration) {
        duration = new HintDuration;
        duration->setParent(qApp);
        qApp->installEventFilter(duration);
    }
    duration->hideAfterMs = hideAfterMs;
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, background);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
}

} // namespace platform
