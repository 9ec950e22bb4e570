#pragma once
// Small steps that the stages of the survey start share: the status line,
// the progress bar, the cursor and the "CurrentSurvey" values.
#include "corvell/core/StartSurvey.h"

namespace startsteps {

void SetStatus(TSurveyStart &start, const QString &text, bool blink = false);
// One step of the start's progress bar (5 of its 100), or on by `by`; the
// window shows the start's view as it stands.
void Step(TSurveyStart &start, int32_t by = 5);
void ShowView(TSurveyStart &start);
void BusyCursor(TSurveyStart &start, bool busy);

// "CurrentSurvey" values; nothing is written without settings. Until the
// section is replaced (ReplaceSurveySection) they are only kept.
void WriteInteger(TSurveyStart &start, const char *name, int32_t value);
void WriteFloat(TSurveyStart &start, const char *name, double value);
void WriteString(TSurveyStart &start, const char *name, const QString &value);
void WritePath(TSurveyStart &start, const char *name, const QString &path);
void WriteBool(TSurveyStart &start, const char *name, bool value);

// The tool is about to be told to start: the section is replaced by the
// values kept so far, and marked active, so that a program that ends from
// here on asks at its next start about the survey that may be running.
void ReplaceSurveySection(TSurveyStart &start);

// The identified tool's serial number.
QString SerialText(const TSurveyStart &start);

} // namespace startsteps
