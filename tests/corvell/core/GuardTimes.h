#pragma once
// The control program's waits in a test: every wait the tool answers may
// take up to the harness's guard, so an answer slowed by a busy machine is
// still awaited; only a pause that awaits nothing keeps a short time. A wait
// on a tool that stays silent ends at once where the simulated tool paces
// the link (VirtualTimeTool::PaceWaitsOf).
#include "corvell/core/StartSurvey.h"
#include "corvell/core/ToolIdentify.h"
#include "CountedSerialPort.h"
#include "lib/common/fSerial.h"
#include "support/Guard.h"

namespace testing_support {

// The wake's pauses (a second prompt, the rate steps) stay short.
inline TWakeTimes WakeTimesAtGuard()
{
    TWakeTimes times;
    times.answerMs = kGuardMs;
    times.settleMs = 50;
    times.rateStepMs = 50;
    times.identifyMs = kGuardMs;
    return times;
}

// The calibration store's pause after its closing "!" included: the tool's
// prompt to it is awaited, or a later wait would take it for its own.
inline TStoreTimes StoreTimesAtGuard() { return {kGuardMs, kGuardMs, kGuardMs}; }

inline TStartTimes StartTimesAtGuard()
{
    constexpr int32_t g = kGuardMs;
    return {g, g, g, g, g, g, g, g, g, g, g, StoreTimesAtGuard()};
}

// While it lives, a pause of `link` (a wait that awaits nothing) ends once
// the tool's prompt has come during it, also where the tool is another
// process: a pause that ends before the tool has answered what it was told
// leaves the answer to the next wait, which takes it for its own. `port` is
// the link's.
class PausesEndAtPrompt {
public:
    PausesEndAtPrompt(TFormSerial &link, CountedSerialPort &port) : port_(port)
    {
        port.received = [&link](const QByteArray &bytes) {
            if (link.WaitMode == 1 && link.Target1 == 0 && link.Target2 == 0 && bytes.contains('>'))
                link.TimedOut = true;
        };
    }
    ~PausesEndAtPrompt() { port_.received = nullptr; }
    PausesEndAtPrompt(const PausesEndAtPrompt &) = delete;
    PausesEndAtPrompt &operator=(const PausesEndAtPrompt &) = delete;

private:
    CountedSerialPort &port_;
};

} // namespace testing_support
