#pragma once
// Joins the main window to the survey open pipeline and hole processing: the
// reader's user-facing steps (busy cursor, hole selection, debug memo) and
// each chosen hole's processing with its progress window and result window.
class TBrantholm;

// Sets the main window's OpenSurveyHook to the survey reader.
void InstallSurveyOpen(TBrantholm &window);
