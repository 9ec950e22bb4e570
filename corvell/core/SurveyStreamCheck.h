#pragma once
// The stream the tool sends for a survey, checked as it arrives.
//
// The tool answers the survey's name with '$' and the survey data (a header
// line and one record a line) and ends with '>'; a tool that holds no survey
// of that name answers '>' alone. A stream counts as the survey only when it
// is whole by the survey data layout of its tool generation: every line a
// whole record, R7-R9 blocks of their sync, data and slow records with the
// blocks' times five seconds apart, R4 records five seconds apart, the header
// line exactly a header of its generation, every line from the header line on
// ended as the survey data layout ends its lines (CR LF, whatever the
// generation: a stream that lost every CR is as damaged as one that lost
// one), every hex letter of the header image and the records in the case of
// the stream's first ones, and the closing '>' right after the last line. Anything else is
// damage on the way (the tool writes its records whole and in order), found
// at its byte.
//
// The check keeps only the line it is reading: a survey of any length.
#include "lib/common/HexLetterCase.h"
#include "lib/common/SurveyLayout.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string_view>

class TSurveyStreamCheck {
public:
    enum class Outcome { Complete, NoSurvey, Damaged };

    // The next bytes of the stream, in order.
    void Feed(const char *data, int64_t size);
    // What the stream was, once the tool's closing '>' came.
    Outcome Finish();

    // Where the first damage lies (byte of the stream from 0, line from 1)
    // and what it is; only after Finish gave Damaged.
    int64_t DamageOffset() const { return damageOffset_; }
    int64_t DamageLine() const { return damageLine_; }
    const QString &DamageText() const { return damageText_; }

    // How far the stream came: its bytes, and the lines after the header
    // line that ended (one record each in a sound stream).
    int64_t Bytes() const { return offset_; }
    int64_t Records() const { return std::max<int64_t>(0, lineEnds_ - 1); }
    // The serial number of the tool the stream's header names ("" before a
    // sound header line).
    const QByteArray &SerialNumber() const { return layout_.serialNumber; }

private:
    void Byte(char c);
    void EndOfLine();
    // False (and damage at its LF) when the line that just ended lacks the
    // CR of the layout's line end.
    bool CheckLineEnd(bool crLf);
    // False (and damage at the letter) when a letter of the line's hex
    // digits (from its second character on) is not in the stream's case.
    bool SameLetterCase(std::string_view digits);
    // The letter of the other case that no later letter has cleared: damage there.
    void DamageAtDoubtedLetter();
    void SetDamage(int64_t offset, const QString &text, int64_t line);
    void Record(const surveylayout::TRecordLine &record);
    void EndBlock(bool last);
    // At `offset` of the line being read, or of the line `line` (from 1).
    void Damage(int64_t offset, const QString &text, int64_t line = 0);
    bool damaged() const { return damageOffset_ >= 0; }

    enum class Part { Answer, Header, Records, Closed };
    Part part_ = Part::Answer;
    int64_t offset_ = 0;      // bytes seen
    int64_t lineStart_ = 0;   // offset of the line being read
    int64_t lineNumber_ = 1;  // of the line being read: the header line, after the '$', is 1
    QByteArray line_;
    bool overlong_ = false;
    bool endedBeforeStart_ = false; // '>' was the whole answer so far
    int64_t lineEnds_ = 0;          // line feeds after the '$'

    surveylayout::TLayout layout_;
    surveylayout::TLineState lineState_;
    HexLetterCase letterCase_;  // of the first hex letters the stream sent
    // A hex letter, where it stands (byte and line).
    struct Letter {
        char letter = 0;
        int64_t offset = -1;
        int64_t line = 0;
    };
    Letter firstLetter_; // the stream's first: its case is the stream's own
    // A letter of the other case right after the first one alone: one of
    // the two is the changed byte, and the next letter tells which.
    Letter doubted_;
    // Damage of another kind found while a letter is doubted: the letters
    // after it still tell which byte the line changed, and that byte is the
    // damage named; the stream's other checks stop here.
    struct Held {
        int64_t offset = -1;
        int64_t line = 0;
        QString text;
    };
    Held held_;
    // R4: the last good time stamp and the records since it.
    int64_t lastStamp_ = -1;
    int64_t recordsSinceStamp_ = 0;
    // R7-R9: the block being read.
    int blockRecords_ = 0;       // sync and data records
    int blockSlow_ = 0;          // slow records
    bool blockEndedWithSync_ = false;
    bool firstBlock_ = true;
    int64_t blockStart_ = 0;      // offset and line of the block's sync record
    int64_t blockStartLine_ = 0;
    int64_t lastBlockTime_ = -1;

    int64_t damageOffset_ = -1;
    int64_t damageLine_ = 0;
    QString damageText_;
};
