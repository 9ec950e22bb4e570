// The DXF export dialog on the offscreen platform: its settings loaded at
// start and stored at close, the linked colour controls and previews, the
// text size, the enabling rules, and the main window's action.
#include "WindowFixture.h"

#include "brantholm/ui/fDxf.h"
#include "platform/ui/UpDown.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using namespace ui_test;

namespace {

QColor Preview(const QFrame *panel) { return panel->palette().color(QPalette::Window); }

} // namespace

TEST(ExportDXFForm, StoredValuesFillTheControlsAndTheControlsAreStoredAtClose)
{
    platform::ScriptedMessageService boxes;
    StoreValue("DXF", "LineColour", "7");
    StoreValue("DXF", "TextColour", "250");
    StoreValue("DXF", "SpecialLayers", "1");
    StoreValue("DXF", "DataType", "1");
    StoreValue("DXF", "DefaultLayer", "SURVEY_A");
    StoreValue("DXF", "IncludeName", "0");
    StoreValue("DXF", "TextSize", "2.5");
    StoreValue("DXF", "DepthUnit", "FT");
    {
        auto window = CreateWindow({});
        ASSERT_NE(window->ExportDXFForm, nullptr);
        TExportDXFForm &d = *window->ExportDXFForm;
        EXPECT_EQ(window->findChild<TExportDXFForm *>("ExportDXFForm"), &d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.EditSurveyLineColour->text(), "7");
        EXPECT_EQ(d.UpDownSurveyLineColour->Position(), 7);
        EXPECT_EQ(d.TrackBarSurveyLineColour->value(), 7);
        EXPECT_EQ(d.UpDownHoleLabelTextColour->Position(), 250);
        EXPECT_EQ(d.LayerPlacement(), 1);
        EXPECT_TRUE(d.EditDefaultLayer->isEnabled());
        EXPECT_EQ(d.EditDefaultLayer->text(), "SURVEY_A");
        EXPECT_EQ(d.DataType(), 1);
        EXPECT_FALSE(d.CheckBoxIncludeName->isChecked());
        EXPECT_FALSE(d.EditTextSize->isEnabled());
        EXPECT_EQ(d.EditTextSize->text(), "2.5");
        EXPECT_EQ(d.ComboDepthUnit->currentText(), "ft"); // letter case ignored, nothing written back
        EXPECT_EQ(StoredValue("DXF", "DepthUnit"), "FT");

        d.SetSurveyLineColour(1);
        d.SetLayerPlacement(0);
        d.CheckBoxIncludeName->setChecked(true);
        d.EditTextSize->setText("not a size");
        window->close();
    }
    EXPECT_EQ(StoredValue("DXF", "LineColour"), "1");
    EXPECT_EQ(StoredValue("DXF", "TextColour"), "250");
    EXPECT_EQ(StoredValue("DXF", "SpecialLayers"), "0");
    EXPECT_EQ(StoredValue("DXF", "DataType"), "1");
    EXPECT_EQ(StoredValue("DXF", "DefaultLayer"), "SURVEY_A");
    EXPECT_EQ(StoredValue("DXF", "IncludeName"), "1");
    EXPECT_EQ(StoredValue("DXF", "TextSize").toDouble(), 10.0);
    EXPECT_EQ(StoredValue("DXF", "DepthUnit"), "ft");
}

TEST(ExportDXFForm, EmptyKeyGivesTheDefaultsAndAnUnknownUnitIsCorrectedAtOnce)
{
    platform::ScriptedMessageService boxes;
    StoreValue("DXF", "DepthUnit", "yards");
    auto window = CreateWindow({});
    const TExportDXFForm &d = *window->ExportDXFForm;
    EXPECT_EQ(StoredValue("DXF", "DepthUnit"), "m");
    EXPECT_EQ(d.ComboDepthUnit->currentText(), "m");
    EXPECT_EQ(d.UpDownSurveyLineColour->Position(), 3);
    EXPECT_EQ(d.UpDownHoleLabelTextColour->Position(), 5);
    EXPECT_EQ(d.LayerPlacement(), 0);
    EXPECT_FALSE(d.EditDefaultLayer->isEnabled());
    EXPECT_EQ(d.EditDefaultLayer->text(), "0");
    EXPECT_EQ(d.DataType(), 0);
    EXPECT_TRUE(d.CheckBoxIncludeName->isChecked());
    EXPECT_EQ(d.EditTextSize->text(), "10");
    EXPECT_EQ(StoredValue("DXF", "LineColour"), ""); // the rest only at close
}

TEST(ExportDXFForm, ColourControlsStayLinkedAndPreviewTheColourIndex)
{
    platform::ScriptedMessageService boxes;
    auto window = CreateWindow({});
    TExportDXFForm &d = *window->ExportDXFForm;
    d.show();
    ASSERT_EQ(d.ColourTable, &AciColours());
    EXPECT_EQ(Preview(d.PanelSurveyLineColour), QColor(0, 255, 0));   // 3 green
    EXPECT_EQ(Preview(d.PanelHoleLabelTextColour), QColor(0, 0, 255)); // 5 blue

    const struct {
        const char *typed;
        int position;
    } typed[] = {{"300", 255}, {"-3", 0}, {"x", 0}, {"", 0}, {"42", 42}};
    for (const auto &t : typed) {
        d.EditSurveyLineColour->setText(QString::fromLatin1(t.typed));
        EXPECT_EQ(d.UpDownSurveyLineColour->Position(), t.position) << t.typed;
        EXPECT_EQ(d.TrackBarSurveyLineColour->value(), t.position) << t.typed;
        EXPECT_EQ(d.EditSurveyLineColour->text(), QString::fromLatin1(t.typed)); // the typed text stays
        EXPECT_EQ(Preview(d.PanelSurveyLineColour), QColor(AciColours()[static_cast<size_t>(t.position)]));
    }
    d.TrackBarHoleLabelTextColour->setValue(16);
    EXPECT_EQ(d.EditHoleLabelTextColour->text(), "16");
    EXPECT_EQ(d.UpDownHoleLabelTextColour->Position(), 16);
    EXPECT_EQ(Preview(d.PanelHoleLabelTextColour), QColor(AciColours()[16]));
    // The arrows wrap round and show in the edit.
    d.SetHoleLabelTextColour(255);
    d.UpDownHoleLabelTextColour->ButtonUp->click();
    EXPECT_EQ(d.EditHoleLabelTextColour->text(), "0");
    EXPECT_EQ(d.TrackBarHoleLabelTextColour->value(), 0);
    d.UpDownHoleLabelTextColour->ButtonDown->click();
    EXPECT_EQ(d.EditHoleLabelTextColour->text(), "255");
    EXPECT_EQ(Preview(d.PanelHoleLabelTextColour), QColor(255, 255, 255));

    // The palette: the basic colours, greys and the red hue group as AutoCAD has them.
    const TAciColours &aci = AciColours();
    const std::pair<int, QColor> entries[] = {
        {0, {0, 0, 0}},        {1, {255, 0, 0}},       {2, {255, 255, 0}},     {7, {255, 255, 255}},
        {8, {65, 65, 65}},     {9, {128, 128, 128}},   {10, {255, 0, 0}},      {11, {255, 170, 170}},
        {12, {189, 0, 0}},     {13, {189, 126, 126}},  {14, {129, 0, 0}},      {15, {129, 86, 86}},
        {16, {104, 0, 0}},     {17, {104, 69, 69}},    {18, {79, 0, 0}},       {19, {79, 53, 53}},
        {50, {255, 255, 0}},   {90, {0, 255, 0}},      {130, {0, 255, 255}},   {170, {0, 0, 255}},
        {210, {255, 0, 255}},  {250, {51, 51, 51}},    {254, {190, 190, 190}}, {255, {255, 255, 255}},
    };
    for (const auto &[index, colour] : entries)
        EXPECT_EQ(QColor(aci[static_cast<size_t>(index)]), colour) << index;
    d.close();
}

TEST(ExportDXFForm, TextSizeUnitAndEnablingRules)
{
    platform::ScriptedMessageService boxes;
    auto window = CreateWindow({});
    TExportDXFForm &d = *window->ExportDXFForm;
    d.show();
    const struct {
        const char *typed, *kept;
    } sizes[] = {{"abc", "10"}, {"0.01", "0.1"}, {"0.5", "0.5"}, {"25", "25"}};
    for (const auto &s : sizes) {
        d.EditTextSize->setText(QString::fromLatin1(s.typed));
        d.EditTextSize->editingFinished();
        EXPECT_EQ(d.EditTextSize->text(), QString::fromLatin1(s.kept)) << s.typed;
    }
    d.ComboDepthUnit->setCurrentIndex(1);
    d.ComboDepthUnit->activated(1);
    EXPECT_EQ(d.LabelTextSize2->text(), "ft");
    EXPECT_DOUBLE_EQ(d.LengthFactor, 3.280839895013123 / window->DepthFactor);
    d.CheckBoxIncludeName->setChecked(false);
    EXPECT_FALSE(d.LabelTextSize1->isEnabled());
    EXPECT_FALSE(d.LabelTextSize2->isEnabled());
    d.LayerPlacementButtons->button(1)->click();
    EXPECT_TRUE(d.EditDefaultLayer->isEnabled());
    d.EditDefaultLayer->setText("MINE");
    const TDxfOptions options = d.Options();
    EXPECT_TRUE(options.UserLayer);
    EXPECT_EQ(options.Layer, "MINE");
    EXPECT_FALSE(options.IncludeName);
    EXPECT_EQ(options.TextHeight, 25.0);
    EXPECT_DOUBLE_EQ(options.LengthFactor, d.LengthFactor);
    d.close();
}

TEST(ExportDXFForm, ActionShowsTheModalDialogWhichWithoutAResultWindowExportsNothing)
{
    platform::ScriptedMessageService boxes;
    auto window = CreateWindow({});
    TExportDXFForm &d = *window->ExportDXFForm;
    bool seen = false, stayedOpen = false;
    QTimer::singleShot(0, [&] {
        seen = QApplication::activeModalWidget() == &d || d.isVisible();
        EXPECT_EQ(d.windowTitle(), "Export Data in DXF");
        EXPECT_TRUE(d.isModal());
        d.ButtonExport->click();
        stayedOpen = d.isVisible();
        d.ButtonCancel->click();
    });
    window->ActionExportDXFExecute();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(window->findChild<QAction *>("ActionExportDXF")->property("HelpContext").toInt(), 640);
}
