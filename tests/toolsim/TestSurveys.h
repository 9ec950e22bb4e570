#pragma once
// Generating a preset or design into a temporary folder and reading it back.
#include "SurveyReader.h"
#include "tests/support/TempDir.h"
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/Presets.h"

#include <gtest/gtest.h>

struct GeneratedSurvey {
    toolsim::Design design;
    toolsim::GeneratedFiles files;
    testreader::SurveyData data;
    testreader::Calibration cal;
    testreader::Truth truth;
};

// Generates and parses; fails the current test on any error.
inline void GenerateAndRead(const QByteArray &designText, const testing_support::TempDir &dir, GeneratedSurvey *out)
{
    QString error;
    ASSERT_TRUE(toolsim::ParseDesign(designText, &out->design, &error)) << error.toStdString();
    ASSERT_TRUE(toolsim::GenerateSurvey(out->design, dir.path(), &out->files, &error)) << error.toStdString();
    ASSERT_TRUE(testreader::ParseSurveyData(testing_support::ReadAll(out->files.surveyFile), &out->data, &error))
        << error.toStdString();
    ASSERT_TRUE(testreader::ParseCalFile(testing_support::ReadAll(out->files.calibrationFile), &out->cal));
    ASSERT_TRUE(testreader::ParseTruth(testing_support::ReadAll(out->files.truthFile), &out->truth));
}

// The data unit whose time is the station's time (null when none).
inline const testreader::DataUnit *UnitAt(const testreader::SurveyData &data, uint32_t time)
{
    for (const testreader::DataUnit &u : data.units)
        if (u.time == time)
            return &u;
    return nullptr;
}
