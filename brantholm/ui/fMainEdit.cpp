// The Edit menu: Cut, Copy, Paste and Select All on the focused edit of the
// main window or on the active result window's grid and charts, the idle
// step's enabling of these four actions, and the search for a child control
// of a class.
#include "brantholm/ui/FocusedControl.h"
#include "brantholm/ui/GridClipboard.h"
#include "brantholm/ui/fMain.h"
#include "lib/common/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPixmap>
#include <QTableView>

bool TBrantholm::bFindChildOfClass(QWidget *control, const QMetaObject &cls, QWidget **found) const
{
    try {
        if (!control)
            return false;
        if (control->metaObject()->inherits(&cls)) {
            if (found)
                *found = control;
            return true;
        }
        for (QObject *child : control->children())
            if (child->isWidgetType() && bFindChildOfClass(static_cast<QWidget *>(child), cls, found))
                return true;
    }
    VORTREL_CATCH("TBrantholm")
    return false;
}

void TBrantholm::ActionEditCopyExecute()
{
    try {
        const TFocusedControl focus = FocusedControlOf(*this);
        switch (focus.Kind) {
        case TFocusKind::Edit:
            EditCopy(focus.Control);
            break;
        case TFocusKind::Grid:
            if (const std::optional<QString> text = GridSelectionText(*focus.Grid, QLocale()))
                QApplication::clipboard()->setText(*text);
            break;
        case TFocusKind::Pages:
            // The chart of the page shown goes to the clipboard as a picture.
            if (focus.Chart)
                QApplication::clipboard()->setPixmap(focus.Chart->grab());
            break;
        case TFocusKind::None:
            break;
        }
    }
    VORTREL_CATCH("TBrantholm")
}

// The result grid's cells are computed results: they take no cut and no
// paste (the idle step keeps both actions disabled on the grid).
void TBrantholm::ActionEditCutExecute()
{
    try {
        if (const TFocusedControl focus = FocusedControlOf(*this); focus.Kind == TFocusKind::Edit)
            EditCut(focus.Control);
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionEditPasteExecute()
{
    try {
        if (const TFocusedControl focus = FocusedControlOf(*this); focus.Kind == TFocusKind::Edit)
            EditPaste(focus.Control);
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionEditSelectAllExecute()
{
    try {
        const TFocusedControl focus = FocusedControlOf(*this);
        if (focus.Kind == TFocusKind::Edit)
            EditSelectAll(focus.Control);
        else if (focus.Kind == TFocusKind::Grid)
            focus.Grid->selectAll(); // title row and station column come with the first row and column
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::UpdateEditActions()
{
    bool cut = false, copy = false, paste = false, selectAll = false;
    const TFocusedControl focus = FocusedControlOf(*this);
    if (focus.InResultWindow) {
        switch (focus.Kind) {
        case TFocusKind::Edit:
            // The grid's cell editor while it is open: nothing.
            if (!focus.Grid) {
                cut = copy = EditHasSelection(focus.Control);
                paste = !QApplication::clipboard()->text().isEmpty();
                selectAll = EditHasText(focus.Control);
            }
            break;
        case TFocusKind::Grid:
            copy = selectAll = true;
            break;
        case TFocusKind::Pages:
            copy = focus.Chart != nullptr;
            break;
        case TFocusKind::None:
            break;
        }
    }
    ActionEditCut->setEnabled(cut);
    ActionEditCopy->setEnabled(copy);
    ActionEditPaste->setEnabled(paste);
    ActionEditSelectAll->setEnabled(selectAll);
}
