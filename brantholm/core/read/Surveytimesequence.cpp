// The record and block times of a survey data file.
#include "brantholm/core/read/Surveytimesequence.h"

#include "lib/common/SurveyLayout.h"

bool TTimeSequence::Run::Fits(int64_t t) const
{
    const int64_t step = surveylayout::kRecordSeconds;
    return time >= 0 && t >= time + step * since && t <= time + step * (since + unsure) && (t - time) % step == 0;
}

void TTimeSequence::Skip()
{
    ++main_.since;
    ++other_.since;
}

void TTimeSequence::Unsure()
{
    ++main_.unsure;
    ++other_.unsure;
}

bool TTimeSequence::bFollows(int64_t time)
{
    Skip();
    const bool first = main_.time < 0;
    if (first || main_.Fits(time) || other_.Fits(time)) {
        main_ = {time, 0, 0};
        other_ = {};
        return true;
    }
    other_ = {time, 0, 0};
    return false;
}
