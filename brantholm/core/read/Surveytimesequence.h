#pragma once
// The times of a survey data file's records (R4) or blocks (R7-R9), which the
// tool writes 5 s apart without a break.
//
// A time that does not follow on is damage. After one, the times may go on
// from the old sequence (a time changed on the way) or from the new time
// (records dropped or doubled): both are followed, so that one damage is met
// once.
#include <cstdint>

class TTimeSequence {
public:
    void Clear() { *this = TTimeSequence(); }
    // A record that carries no time (the tool's bad time stamp).
    void Skip();
    // Lines that may or may not have been a block (a block without its slow
    // record): the next time may follow on either way.
    void Unsure();
    // The next record's or block's time; false when it does not follow on.
    bool bFollows(int64_t time);

private:
    struct Run {
        int64_t time = -1; // the run's last time, -1 none
        int64_t since = 0; // records since it
        int64_t unsure = 0; // records that may have been one more
        bool Fits(int64_t t) const;
    };
    Run main_;
    Run other_;
};
