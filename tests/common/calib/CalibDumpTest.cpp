// The tool's calibration dump: dumps assembled here from the golden record,
// with sums from a reference Adler-32 of the test's own (the closed form, not
// the running one), good and damaged.
#include "CalibFixtures.h"

#include "lib/common/CalibrationDump.h"

#include <QByteArray>
#include <cstring>

using calib_test::GoldenRecord;

namespace {

// Adler-32 by its closed form: A = 1 + sum(D), B = n + sum((n - i) * D[i]).
uint32_t ReferenceAdler32(QByteArrayView bytes)
{
    uint64_t a = 1;
    uint64_t b = static_cast<uint64_t>(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint64_t d = static_cast<uint8_t>(bytes[i]);
        a += d;
        b += static_cast<uint64_t>(bytes.size() - i) * d;
    }
    return static_cast<uint32_t>((b % 65521) << 16 | (a % 65521));
}

QByteArray Hex4(uint32_t value)
{
    return QByteArray::number(value, 16).rightJustified(4, '0');
}

// ":" + s1 + s2, four digits each, as the tool writes the check.
QByteArray Check(QByteArrayView bytes, const char *between = "")
{
    const uint32_t adler = ReferenceAdler32(bytes);
    return ':' + Hex4(adler & 0xFFFF) + between + Hex4(adler >> 16);
}

// Echo line, then the bytes as hex in lines of `digitsPerLine` digits ended by CR LF.
QByteArray Body(QByteArrayView bytes, int digitsPerLine = 80, bool upper = false)
{
    QByteArray hex = QByteArray(bytes.data(), bytes.size()).toHex();
    if (upper)
        hex = hex.toUpper();
    QByteArray text("N\r\n");
    for (qsizetype i = 0; i < hex.size(); i += digitsPerLine)
        text += hex.mid(i, digitsPerLine) + "\r\n";
    return text;
}

QByteArray Bytes(const CALIBRATION_RECORD_TYPE &record)
{
    return CalibrationBytes(record);
}

struct Parsed {
    bool rejected = false;
    QByteArray record;
    AdlerSums sums;
};

// Parses into a record filled with 0xFF first, as the caller does.
Parsed Parse(QByteArrayView text)
{
    CALIBRATION_RECORD_TYPE record;
    FillCalibration(record, 0xFF);
    Parsed out;
    out.sums = {0xDEAD, 0xBEEF};
    out.rejected = ParseCalibrationDump(text, record, out.sums);
    out.record = CalibrationBytes(record);
    return out;
}

// The first `count` golden bytes, 0xFF behind them.
QByteArray GoldenPrefix(int count)
{
    return Bytes(GoldenRecord()).left(count) + QByteArray(CALIBRATION_RECORD_SIZE - count, '\xFF');
}

} // namespace

TEST(CalibrationDump, AdlerSumsFollowTheReference)
{
    AdlerSums sums{7, 9};
    Adler32Reset(sums);
    EXPECT_EQ(sums.AdlerS1, 1u);
    EXPECT_EQ(sums.AdlerS2, 0u);
    EXPECT_EQ(ReferenceAdler32("Wikipedia"), 0x11E60398u); // the well-known example

    // All-0xFF bytes wrap both sums past the modulus many times.
    for (const QByteArray &bytes : {QByteArray("Wikipedia"), QByteArray(CALIBRATION_RECORD_SIZE, '\xFF'),
                                    Bytes(GoldenRecord())}) {
        Adler32Reset(sums);
        for (const char c : bytes)
            Adler32Add(sums, static_cast<uint8_t>(c));
        const uint32_t expected = ReferenceAdler32(bytes);
        EXPECT_EQ(sums.AdlerS1, expected & 0xFFFF);
        EXPECT_EQ(sums.AdlerS2, expected >> 16);
    }
}

TEST(CalibrationDump, AcceptedDumpsGiveTheRecord)
{
    const QByteArray golden = Bytes(GoldenRecord());
    const QByteArray check = Check(golden);
    struct Case {
        const char *name;
        QByteArray text;
    };
    const Case cases[] = {
        {"check and prompt", Body(golden) + check + "\r\n>"},
        {"no ':' at all", Body(golden) + ">"},
        {"no check, blanks and line ends before the prompt", Body(golden) + " \r\n\r\n>"},
        {"no check, no prompt", Body(golden)},
        {"sums apart", Body(golden) + Check(golden, " ") + "\r\n>"},
        {"upper-case digits", Body(golden, 80, true) + check.toUpper() + "\r\n>"},
        {"one long line", Body(golden, 6560) + check + "\r\n>"},
        {"lines of one byte", Body(golden, 2) + check + "\r\n>"},
        {"lines of 64 digits", Body(golden, 64) + check + "\r\n>"},
        {"lines of 6558 digits", Body(golden, 6558) + check + "\r\n>"},
        {"echo line with text", "N Calibration of QX4-0123\r" + Body(golden).mid(2) + check + ">"},
        {"more hex before the check", Body(golden) + "DEADBEEF\r\n0102\r\n" + check + "\r\n>"},
        {"extra lines after the check", Body(golden) + check + "\r\nOK\r\n:0000 0000\r\n>"},
        {"wrong check behind a NUL", Body(golden) + QByteArray("\0:00000000", 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.text);
        EXPECT_FALSE(parsed.rejected);
        EXPECT_EQ(parsed.record, golden);
        const uint32_t adler = ReferenceAdler32(golden);
        EXPECT_EQ(parsed.sums.AdlerS1, adler & 0xFFFF);
        EXPECT_EQ(parsed.sums.AdlerS2, adler >> 16);
    }
}

TEST(CalibrationDump, RejectedDumpsKeepTheBytesParsedAndFFBehind)
{
    const QByteArray golden = Bytes(GoldenRecord());
    const uint32_t adler = ReferenceAdler32(golden);
    const QByteArray s1 = Hex4(adler & 0xFFFF);
    const QByteArray s2 = Hex4(adler >> 16);
    ASSERT_NE(s1, s2);
    QByteArray s1OneDigitOff = s1;
    s1OneDigitOff[3] = s1[3] == '0' ? '1' : '0';
    QByteArray s2OneDigitOff = s2;
    s2OneDigitOff[0] = s2[0] == '0' ? '1' : '0';

    const QByteArray body = Body(golden);
    const qsizetype pair500 = 3 + (500 / 40) * 82 + (500 % 40) * 2; // 40 bytes and CR LF a line
    QByteArray badHex = body;
    badHex[pair500] = 'z';
    QByteArray colonInBody = body;
    colonInBody[pair500] = ':';
    QByteArray nulInBody = body;
    nulInBody[pair500] = '\0';
    // The tool writes one letter case: the first letter from pair 500 on
    // turned into the other case.
    QByteArray otherCaseInBody = body;
    qsizetype letter = pair500;
    while (otherCaseInBody[letter] < 'a' || otherCaseInBody[letter] > 'f')
        ++letter;
    otherCaseInBody[letter] = static_cast<char>(otherCaseInBody[letter] - 'a' + 'A');
    const qsizetype inLine = (letter - 3) % 82;
    ASSERT_LT(inLine, 80);
    const int otherCasePair = static_cast<int>((letter - 3) / 82 * 40 + inLine / 2);
    ASSERT_NE((s1 + s2).toUpper(), s1 + s2) << "sums without letters";
    QByteArray s1NoHex = s1;
    s1NoHex[0] = '~';
    QByteArray s2NoHex = s2;
    s2NoHex[0] = '\x93';

    struct Case {
        const char *name;
        QByteArray text;
        int bytesParsed;
    };
    const Case cases[] = {
        {"s1 one digit off", body + ':' + s1OneDigitOff + s2 + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"s2 one digit off", body + ':' + s1 + ' ' + s2OneDigitOff + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"sums swapped", body + ':' + s2 + s1 + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"body cut after 1000 bytes", Body(golden.left(1000)) + ':' + s1 + s2 + "\r\n>", 1000},
        {"body cut inside a line", body.left(body.indexOf("\r\n", 3 + 82 * 10) - 6), 437},
        {"echo line only", "N\r\n>", 0},
        {"no line feed at all", golden.toHex(), 0},
        {"a pair that is not hex", badHex, 500},
        {"a ':' inside the body", colonInBody, 500},
        {"a NUL inside the body", nulInBody, 500},
        {"a letter of the other case in the body", otherCaseInBody + ':' + s1 + s2 + "\r\n>", otherCasePair},
        {"a letter of the other case in the body, no check", otherCaseInBody + ">", otherCasePair},
        {"upper-case sums after a lower-case body", body + ':' + s1.toUpper() + s2.toUpper() + "\r\n>",
         CALIBRATION_RECORD_SIZE},
        // A check line that is there must read.
        {"':' then no numbers", body + ":\r\n>", CALIBRATION_RECORD_SIZE},
        {"':' then one number only", body + ':' + s1 + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"s1's first digit no hex", body + ':' + s1NoHex + s2 + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"s2's first digit no hex", body + ':' + s1 + s2NoHex + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"the check line's ':' lost", body + s1 + s2 + "\r\n>", CALIBRATION_RECORD_SIZE},
        {"the line end and ':' before the check changed", body.chopped(2) + "\x81\x07~" + s1 + s2 + "\r\n>",
         CALIBRATION_RECORD_SIZE},
        {"more hex after the body and no check", body + "0102\r\n>", CALIBRATION_RECORD_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.text);
        EXPECT_TRUE(parsed.rejected);
        EXPECT_EQ(parsed.record, GoldenPrefix(c.bytesParsed));
        const uint32_t sumsParsed = ReferenceAdler32(golden.left(c.bytesParsed));
        EXPECT_EQ(parsed.sums.AdlerS1, sumsParsed & 0xFFFF);
        EXPECT_EQ(parsed.sums.AdlerS2, sumsParsed >> 16);
    }
}

TEST(CalibrationDump, LineFeedAloneShiftsThePairs)
{
    const QByteArray golden = Bytes(GoldenRecord());
    QByteArray body = Body(golden);
    body.remove(3 + 80, 1); // the first body line ends in a line feed alone

    // Without a check the shifted pairs end before the body does: the hex
    // left behind the 3280th byte is no check line.
    const Parsed unchecked = Parse(body + ">");
    EXPECT_TRUE(unchecked.rejected);
    EXPECT_EQ(unchecked.record.left(40), golden.left(40));
    EXPECT_NE(unchecked.record, golden);

    EXPECT_TRUE(Parse(body + Check(golden) + "\r\n>").rejected);
}

TEST(CalibrationDump, ErasedToolCalibrationIsAcceptedAndHoldsNoCalibration)
{
    const QByteArray erased(CALIBRATION_RECORD_SIZE, '\xFF');
    CALIBRATION_RECORD_TYPE record;
    FillCalibration(record, 0x00); // every byte must come from the dump
    AdlerSums sums;
    EXPECT_FALSE(ParseCalibrationDump(Body(erased) + Check(erased) + "\r\n>", record, sums));
    EXPECT_EQ(CalibrationBytes(record), erased);
    EXPECT_TRUE(HoldsNoCalibration(record));

    // The word at 3184 alone decides.
    QByteArray almost = erased;
    almost[3187] = '\x7F';
    ASSERT_FALSE(ParseCalibrationDump(Body(almost) + Check(almost), record, sums));
    EXPECT_FALSE(HoldsNoCalibration(record));
    EXPECT_FALSE(HoldsNoCalibration(GoldenRecord()));
}
