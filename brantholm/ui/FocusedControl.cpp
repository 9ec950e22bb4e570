/*
 * Sorts the keyboard focus into the kinds the Edit actions handle, and runs the standard edit
 * calls on whichever text edit class a widget is. FocusedControlOf tests for an edit before
 * anything else, so an edit anywhere in the main window is Edit, while Grid and Pages are given
 * only inside the active result window. The Edit functions cast to each edit class in turn, and
 * for any other widget they do nothing or answer false.
 */
#include "brantholm/ui/FocusedControl.h"

#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"

#include <QApplication>
#include <QChartView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

namespace {

// The page control of a focused page control or of its tab bar.
QTabWidget *PagesOf(QWidget *control)
{
    if (auto *pages = qobject_cast<QTabWidget *>(control))
        return pages;
    // A tab bar counts only when its parent is a tab widget; a tab bar on its own gives nullptr.
    if (qobject_cast<QTabBar *>(control))
        return qobject_cast<QTabWidget *>(control->parentWidget());
    return nullptr;
}

} // namespace

TFocusedControl FocusedControlOf(const TBrantholm &main)
{
    TFocusedControl focus;
    QWidget *control = QApplication::focusWidget();
    // MDI child windows have the main window as their window(), so focus in a result window passes
    // this test. Focus in a dialog or another top-level window returns None with Control left
    // null.
    if (!control || control->window() != &main)
        return focus;
    QMdiSubWindow *active = main.MdiArea->activeSubWindow();
    auto *form = active ? qobject_cast<TGridForm *>(active->widget()) : nullptr;
    // This is false when no subwindow is active or its widget is not a grid form; form is
    // dereferenced below only when it is true.
    focus.InResultWindow = form && active->isAncestorOf(control);
    focus.Control = control;
    if (qobject_cast<QLineEdit *>(control) || qobject_cast<QTextEdit *>(control) ||
        qobject_cast<QPlainTextEdit *>(control)) {
        focus.Kind = TFocusKind::Edit;
        // An edit inside GridResult, such as its cell editor, also reports that grid.
        if (focus.InResultWindow && form->GridResult->isAncestorOf(control))
            focus.Grid = form->GridResult;
        return focus;
    }
    // From here on, Kind stays None unless the focus is the grid itself or a page control, but
    // Control still names the focused widget.
    if (!focus.InResultWindow)
        return focus;
    if (control == form->GridResult) {
        focus.Kind = TFocusKind::Grid;
        focus.Grid = form->GridResult;
    } else if (QTabWidget *pages = PagesOf(control); pages && pages->currentWidget()) {
        focus.Kind = TFocusKind::Pages;
        main.bFindChildOfClass(pages->currentWidget(), QChartView::staticMetaObject, &focus.Chart);
    }
    return focus;
}

bool EditHasSelection(QWidget *edit)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        return line->hasSelectedText();
    if (auto *text = qobject_cast<QTextEdit *>(edit))
        return text->textCursor().hasSelection();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        return plain->textCursor().hasSelection();
    return false;
}

bool EditHasText(QWidget *edit)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        return !line->text().isEmpty();
    if (auto *text = qobject_cast<QTextEdit *>(edit))
        return !text->document()->isEmpty();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        return !plain->document()->isEmpty();
    return false;
}

namespace {

// Runs `operation` on whichever of the three edit classes `edit` is.
template <typename Operation> void OnEdit(QWidget *edit, Operation operation)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        operation(*line);
    else if (auto *text = qobject_cast<QTextEdit *>(edit))
        operation(*text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        operation(*plain);
}

} // namespace

void EditCopy(QWidget *edit)
{
    OnEdit(edit, [](auto &e) { e.copy(); });
}

void EditCut(QWidget *edit)
{
    OnEdit(edit, [](auto &e) { e.cut(); });
}

void EditPaste(QWidget *edit)
{
    OnEdit(edit, [](auto &e) { e.paste(); });
}

void EditSelectAll(QWidget *edit)
{
    OnEdit(edit, [](auto &e) { e.selectAll(); });
}
