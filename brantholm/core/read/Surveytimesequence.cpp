// The record and block times of a survey data file.
#include "brantholm/core/read/Surveytimesequence.h"

#include "lib/common/SurveyLayout.h"

bool TTimeSequence::Run::Fits(int64_t t) const
{
    return time >= 0 && t == time + surveylayout::kRecordSeconds * since;
}

void TTimeSequence::Skip()
{
    ++main_.since;
    ++other_.since;
}

bool TTimeSequence::bFollows(int64_t time)
{
    Skip();
    const bool first = main_.time < 0;
    if (first || main_.Fits(time) || other_.Fits(time)) {
        main_ = {time, 0};
        other_ = {};
        return true;
    }
    other_ = {time, 0};
    return false;
}
