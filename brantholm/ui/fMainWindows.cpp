// The Window menu (tiling and cascading the result windows) and the main
// window's activation, which names the active result window's hole in the
// application title.
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "platform/ui/MdiTile.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

void TBrantholm::WindowTileHorizontalMenuClick() { platform::TileSubWindows(*MdiArea, Qt::Horizontal); }

void TBrantholm::WindowTileVerticalMenuClick() { platform::TileSubWindows(*MdiArea, Qt::Vertical); }

void TBrantholm::WindowCascadeMenuClick() { MdiArea->cascadeSubWindows(); }

void TBrantholm::FormActivate()
{
    try {
        QMdiSubWindow *active = MdiArea->activeSubWindow();
        if (auto *form = active ? qobject_cast<TGridForm *>(active->widget()) : nullptr)
            form->FormActivate();
        else
            QGuiApplication::setApplicationDisplayName(QStringLiteral("Vortrel®"));
    }
    VORTREL_CATCH("TBrantholm")
}
