#pragma once
// What the Edit actions act on: the control that has the keyboard focus in the
// main window or in its active result window, sorted into the kinds the
// actions know, and the edit operations on any single- or multi-line edit.
#include <QString>

class QTableView;
class QWidget;
class TBrantholm;

enum class TFocusKind {
    None,       // nothing the Edit actions act on
    Edit,       // a single- or multi-line text edit (the grid's cell editor too)
    Grid,       // the active result window's grid
    Pages,      // the active result window's page control (or its tab bar)
};

struct TFocusedControl {
    TFocusKind Kind = TFocusKind::None;
    QWidget *Control = nullptr;
    // Of the active result window: the grid (Grid), the grid an edit belongs
    // to (its cell editor), the chart on the page shown (Pages, when one is there).
    QTableView *Grid = nullptr;
    QWidget *Chart = nullptr;
    // The control lies in the active result window.
    bool InResultWindow = false;
};

// The focused control of the main window `main` (its own controls and those
// of the active result window); None when the focus is in another window.
TFocusedControl FocusedControlOf(const TBrantholm &main);

// The edit operations of the three edit classes.
bool EditHasSelection(QWidget *edit);
bool EditHasText(QWidget *edit);
void EditCopy(QWidget *edit);
void EditCut(QWidget *edit);
void EditPaste(QWidget *edit);
void EditSelectAll(QWidget *edit);
