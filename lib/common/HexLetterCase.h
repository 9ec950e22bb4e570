#pragma once
// The letter case of the hex digits in what the tool sends. The tool writes
// all the hex digits of a reply (a survey stream, a calibration dump, a
// reading) in one case, so the case of the first hex letters it sent is the
// reply's own, and a letter of the other case cannot come from the tool: it
// is a byte changed on the line. A digit changed into a letter keeps a
// record or a field whole, so its case is all that tells. (Files are read in
// either case: the rule is about the line.)
#include <QString>
#include <string_view>

class HexLetterCase {
public:
    // Takes one hex digit of the reply, in order: false when it is a letter
    // of the other case than the reply's own.
    constexpr bool Take(char digit)
    {
        const bool lower = digit >= 'a' && digit <= 'f';
        const bool upper = digit >= 'A' && digit <= 'F';
        if (!lower && !upper)
            return true;
        if (own_ == Case::None)
            own_ = lower ? Case::Lower : Case::Upper;
        const bool own = lower == (own_ == Case::Lower);
        if (own)
            ++ownLetters_;
        return own;
    }
    // The letters of the reply's own case taken so far. While that is the
    // first letter alone, a letter of the other case may be the intact one
    // and the first the changed byte: the letter after them tells which.
    constexpr int OwnLetters() const { return ownLetters_; }
    static constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // Takes the hex digits in order: the index of the first letter of the
    // other case, or -1 when there is none.
    constexpr int TakeAll(std::string_view digits)
    {
        for (size_t i = 0; i < digits.size(); ++i)
            if (!Take(digits[i]))
                return static_cast<int>(i);
        return -1;
    }

    // What a letter changed into the other case is: "the hex digit 'a' in
    // lower case, where the tool writes them in upper case".
    static QString OtherCaseText(char letter)
    {
        const bool lower = letter >= 'a' && letter <= 'f';
        return QStringLiteral("the hex digit '%1' in %2 case, where the tool writes them in %3 case")
            .arg(QString(QLatin1Char(letter)), lower ? QStringLiteral("lower") : QStringLiteral("upper"),
                 lower ? QStringLiteral("upper") : QStringLiteral("lower"));
    }

private:
    enum class Case { None, Lower, Upper };
    Case own_ = Case::None;
    int ownLetters_ = 0;
};
