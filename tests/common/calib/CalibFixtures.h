#pragma once
// Records the calibration tests start from.
#include "lib/common/NQ5Calib.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <ostream>

namespace calib_test {

// The six-sensor record of tests/fixtures/calib/golden.calb.
inline CALIBRATION_RECORD_TYPE GoldenRecord()
{
    CALIBRATION_RECORD_TYPE record;
    EXPECT_TRUE(CalibrationFromBytes(testing_support::ReadAll(testing_support::FixturePath("calib/golden.calb")),
                                     record));
    return record;
}

inline QByteArray GoldenText()
{
    return testing_support::ReadAll(testing_support::FixturePath("calib/golden.cal"));
}

// The golden record as read from its text file (filler in the bytes the text
// does not carry).
inline CALIBRATION_RECORD_TYPE GoldenTextRecord(uint32_t seed = 1)
{
    CALIBRATION_RECORD_TYPE record;
    uint32_t filler = seed;
    EXPECT_FALSE(ReadCalibration(GoldenText(), record, true, filler, nullptr));
    return record;
}

} // namespace calib_test

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
