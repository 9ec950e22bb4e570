#pragma once
// The modal dialog "Export Data in DXF": the colours of the survey line and
// the hole label, the layers, the coordinates (gyro or magnetic), the label
// and its size, and the drawing unit. Export writes the active result
// window's survey line (Dxfexport.h) and closes the dialog; a declined
// overwrite or a failed write keeps it open. The controls keep their values
// between exports; the main window loads them from the settings at start and
// stores them at close.
#include "brantholm/core/export/Dxfexport.h"

#include <QDialog>
#include <QRgb>
#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TBrantholm;
namespace platform {
class UpDown;
}

// Preview colours of the AutoCAD colour index (the file holds only indexes).
using TAciColours = std::array<QRgb, 256>;
const TAciColours &AciColours();

class TExportDXFForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportDXFForm(TBrantholm *owner);

    // ---- handlers ----
    void FormShow();
    void ButtonExportClick();
    void ButtonCancelClick();
    void ComboDepthUnitChange();
    void CheckBoxIncludeNameClick();
    void EditTextSizeChange();
    void RadioGroupLayerPlacementClick();
    void EditSurveyLineColourChange();
    void EditHoleLabelTextColourChange();
    void TrackBarSurveyLineColourChange();
    void TrackBarHoleLabelTextColourChange();

    // ---- values (settings and export) ----
    // A colour index into its edit, up-down and track bar (clamped to 0-255).
    void SetSurveyLineColour(int index);
    void SetHoleLabelTextColour(int index);
    // 0 the Tarnwick layers, 1 the layer in EditDefaultLayer.
    int LayerPlacement() const;
    void SetLayerPlacement(int item);
    // 0 gyro, 1 magnetic coordinates.
    int DataType() const;
    void SetDataType(int item);
    // The export as the controls stand.
    TDxfOptions Options() const;

    // ---- controls ----
    QLineEdit *EditSurveyLineColour = nullptr;
    platform::UpDown *UpDownSurveyLineColour = nullptr;
    QSlider *TrackBarSurveyLineColour = nullptr;
    QFrame *PanelSurveyLineColour = nullptr;
    QLineEdit *EditHoleLabelTextColour = nullptr;
    platform::UpDown *UpDownHoleLabelTextColour = nullptr;
    QSlider *TrackBarHoleLabelTextColour = nullptr;
    QFrame *PanelHoleLabelTextColour = nullptr;
    QComboBox *ComboDepthUnit = nullptr;
    QGroupBox *RadioGroupLayerPlacement = nullptr;
    QButtonGroup *LayerPlacementButtons = nullptr;
    QLineEdit *EditDefaultLayer = nullptr;
    QGroupBox *RadioGroupDataType = nullptr;
    QButtonGroup *DataTypeButtons = nullptr;
    QCheckBox *CheckBoxIncludeName = nullptr;
    QLabel *LabelTextSize1 = nullptr;
    QLineEdit *EditTextSize = nullptr;
    QLabel *LabelTextSize2 = nullptr;
    QPushButton *ButtonExport = nullptr;
    QPushButton *ButtonCancel = nullptr;

    const TAciColours *ColourTable = nullptr; // set when the dialog is shown
    double LengthFactor = 1.0;                // grid coordinates to drawing units

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The three linked controls and the preview of one colour.
    struct TColourControls {
        QLineEdit *Edit;
        platform::UpDown *UpDown;
        QSlider *TrackBar;
        QFrame *Panel;
    };
    TColourControls CreateColour(const char *name, const QString &caption, QWidget *parent);
    void ColourEditChanged(const TColourControls &c);
    void ColourTrackBarChanged(const TColourControls &c);
    void ShowPreview(const TColourControls &c);
    TColourControls LineColour() const;
    TColourControls LabelColour() const;

    TBrantholm *owner_;
};
