// Pseudo time and time texts.
#include "brantholm/core/read/Surveytime.h"

#include <gtest/gtest.h>

TEST(SurveyTime, TextsAndPseudoTimes)
{
    EXPECT_EQ(sFormatTime(0, false), QStringLiteral("1970-01-01 00:00:00"));
    EXPECT_EQ(iUtcToPseudo(0, false), 0);
    // 2026-12-14 15:04:05 UTC
    const uint32_t t = 1797260645u;
    EXPECT_EQ(sFormatTime(t, false), QStringLiteral("2026-12-14 15:04:05"));
    EXPECT_EQ(iUtcToPseudo(t, false), PseudoTimeOf(2026, 12, 14, 15, 4, 5));
    EXPECT_EQ(PseudoTimeOf(2026, 12, 14, 15, 4, 5),
              26 * 31622400 + 12 * 2678400 + 14 * 86400 + 15 * 3600 + 4 * 60 + 5);
    const uint8_t stamp[7] = {0x05, 0x04, 0x15, 0x00, 0x14, 0x12, 0x26};
    EXPECT_EQ(iBcdStampToPseudo(stamp), iUtcToPseudo(t, false));
    EXPECT_TRUE(sFormatUtcAndLocal(t).startsWith(QStringLiteral("UTM: 2026-12-14 15:04:05, local: ")));
    // Years before 2000 wrap around in 32 bits and still differ by one second.
    EXPECT_EQ(PseudoTimeOf(1999, 6, 15, 12, 30, 46) - PseudoTimeOf(1999, 6, 15, 12, 30, 45), 1);
}
