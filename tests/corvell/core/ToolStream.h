#pragma once
// The stream the simulated tool sends for a preset's survey: '$' and the
// generator's survey data file.
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/Presets.h"
#include "toolsim/survey/SensorModel.h"
#include "toolsim/survey/SurveyData.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

inline QByteArray ToolSurveyStream(const QString &preset)
{
    toolsim::Design design;
    toolsim::Plan plan;
    QString error;
    EXPECT_TRUE(toolsim::ParseDesign(toolsim::PresetDesign(preset), &design, &error)) << error.toStdString();
    EXPECT_TRUE(toolsim::MakePlan(design, &plan, &error)) << error.toStdString();
    const toolsim::ToolCalibration calibration = toolsim::DesignCalibration(design, plan);
    const toolsim::SensorModel sensors(design, plan, calibration);
    return '$' + toolsim::SurveyDataFile(design, plan, sensors);
}
