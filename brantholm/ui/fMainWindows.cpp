// The Window menu (tiling and cascading the result windows, the list of
// them), where a new result window opens, and the main window's activation,
// which names the active result window's hole in the application title.
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "platform/ui/MdiTile.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

void TBrantholm::WindowTileHorizontalMenuClick() { platform::TileSubWindows(*MdiArea, Qt::Horizontal); }

void TBrantholm::WindowTileVerticalMenuClick() { platform::TileSubWindows(*MdiArea, Qt::Vertical); }

void TBrantholm::WindowCascadeMenuClick() { MdiArea->cascadeSubWindows(); }

void TBrantholm::AddResultWindow(QWidget *window)
{
    QMdiSubWindow *frame = MdiArea->addSubWindow(window);
    frame->showMaximized();
}

void TBrantholm::vListResultWindows(QMenu &menu)
{
    // Entries from the previous listing are marked by the property and deleted, so reopening the
    // menu never duplicates them. actions() returns a copy, so deleting inside the loop does not
    // disturb it.
    for (QAction *action : menu.actions())
        if (action->property("ResultWindowEntry").toBool())
            delete action;
    const QList<QMdiSubWindow *> windows = MdiArea->subWindowList(QMdiArea::CreationOrder);
    int number = 0;
    for (QMdiSubWindow *sub : windows) {
        if (!sub->widget() || !ResultWindowOf(sub->widget()))
            continue;
        // The separator is added only before the first result window and is tagged too, so a menu
        // with no result windows gets none.
        if (number == 0) {
            QAction *separator = menu.addSeparator();
            separator->setProperty("ResultWindowEntry", true);
        }
        ++number;
        // Only windows 1 to 9 get an &-mnemonic; window 10 and later show just their title.
        const QString label = (number < 10 ? QStringLiteral("&%1 ").arg(number) : QString()) + sub->windowTitle();
        QAction *entry = menu.addAction(label);
        entry->setProperty("ResultWindowEntry", true);
        entry->setCheckable(true);
        entry->setChecked(sub == MdiArea->activeSubWindow());
        // The window is held by QPointer, so an entry for a window closed after the menu was built
        // does nothing.
        QPointer<QMdiSubWindow> target(sub);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (target) {
                if (target->isMinimized())
                    target->showNormal();
                MdiArea->setActiveSubWindow(target);
            }
        });
    }
}

void TBrantholm::FormActivate()
{
    try {
        QMdiSubWindow *active = MdiArea->activeSubWindow();
        // With no active window, or one that is not a grid form, the icon text is reset to the
        // product name.
        if (auto *form = active ? qobject_cast<TGridForm *>(active->widget()) : nullptr)
            form->FormActivate();
        else
            setWindowIconText(QStringLiteral("Vortrel®"));
    }
    VORTREL_CATCH("TBrantholm")
}
