#pragma once
// Time texts and the pseudo time of the survey reader.
//
// The pseudo time writes a calendar time as one 32-bit number with 366-day
// years and 31-day months; readings are matched to station requests by both
// their UTC seconds and this number, so a tool clock whose calendar fields
// disagree with the request (a clock running in the wrong zone) is caught.
#include <QString>
#include <cstdint>

// (year - 2000) x 31622400 + month x 2678400 + day x 86400 + h x 3600 + m x 60 + s,
// 32-bit wrap-around.
int32_t PseudoTimeOf(int year, int month, int day, int hour, int minute, int second);

// Pseudo time of UTC seconds broken down as local time (`local`) or UTC; 0 for 0.
int32_t iUtcToPseudo(uint32_t utc, bool local);

// Pseudo time of an R4 binary-coded-decimal stamp from its own digits
// (byte 0 seconds, 1 minutes, 2 hours, 4 day, 5 month, 6 two-digit year).
int32_t iBcdStampToPseudo(const uint8_t stamp[7]);

// "yyyy-mm-dd hh:mm:ss" of UTC seconds as local time or UTC; "N/A" when the
// time cannot be broken down.
QString sFormatTime(uint32_t utc, bool local);

// "UTM: " + UTC text + ", local: " + local text.
QString sFormatUtcAndLocal(uint32_t utc);
