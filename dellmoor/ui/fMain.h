#pragma once
// The editor's main window: the grid of one depth/time file below a tool
// bar with the file, row and unit commands. The file named first on the
// command line is opened when the window is first shown; the settings file
// "DiraVivare.ini" holds the unit choices and the data folder.
#include "dellmoor/core/BackupSave.h"
#include "dellmoor/core/DepthGrid.h"
#include "dellmoor/core/DepthGridEdits.h"

#include <QMainWindow>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class TDepthGridModel;

namespace platform {
class Settings;
}

// The grid's view, telling whether a cell editor is open.
class TDepthTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(const QStringList &arguments, QWidget *parent = nullptr);
    ~TFormMain() override;

    TDepthGrid Grid;
    TDepthGridModel *Model = nullptr;
    TDepthTableView *DepthFileGrid = nullptr;
    QComboBox *ComboBoxDepthUnits = nullptr;
    QComboBox *ComboBoxAngleUnits = nullptr;
    QLabel *StatusPanel = nullptr; // status bar panel 1: the stopwatch zero

    QAction *ActionFileOpen = nullptr;
    QAction *ActionFileSave = nullptr;
    QAction *ActionExit = nullptr;
    QAction *ActionInsertAbove = nullptr;
    QAction *ActionInsertBelow = nullptr;
    QAction *ActionDelete = nullptr;
    QAction *EditCopyAction = nullptr;
    QAction *EditCutAction = nullptr;
    QAction *EditPasteAction = nullptr;
    QAction *EditSelectAllAction = nullptr;
    QAction *About1 = nullptr;

    std::unique_ptr<platform::Settings> SettingsFile;
    int32_t PackedVersion = 0;  // set by the about form
    QString DataDirectory;      // initial folder of File|Open
    QString OpenFileName;       // the file read, and written by File|Save
    TBackupSave BackupSave;

    // Chooses the file of File|Open, starting in `folder`: "" when cancelled
    // (the open dialog unless replaced).
    std::function<QString(const QString &folder)> ChooseDepthFile;
    // Shows the about form (set by the about form).
    std::function<void()> ShowAbout;

    void FormShow();
    void ReadDepthFile();
    void ActionFileOpenExecute();
    void ActionFileSaveExecute();
    void ActionInsertAboveExecute();
    void ActionInsertBelowExecute();
    void ActionDeleteExecute();
    void ComboBoxUnitsChange();
    // True when the window may close (asks when there are unsaved changes).
    bool FormCloseQuery();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void gridReset();
    // The grid rows holding a selected cell (none: empty).
    TRowSelection selectedRows() const;

    QStringList arguments_;
    bool shown_ = false;
};
