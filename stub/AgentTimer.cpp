// The counting rules of the agent's tick.
#include "stub/AgentTimer.h"

#include <limits>

#include "stub/AgentKeys.h"
#include "util/Numbers.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

TTickStart BeginTick(TAgentCounters& c) {
    TTickStart start;
    // A busy tick returns without setting or clearing the guard, so only the running tick's
    // EndTick clears it.
    if (c.inTick) {
        start.busy = true;
        return start;
    }
    c.inTick = true;
    // This early return leaves inTick set, so the caller must still call EndTick.
    if (c.justDownloadInfoFile) {
        c.justDownloadInfoFile = false;
        start.fetchInfoOnly = true;
        return start;
    }
    c.agentState = AgentState::Idle;
    if (c.manualMode == ManualMode::Requested) c.manualMode = ManualMode::Active;
    // The reset is followed by the increment below, which makes the count 1, so the user's check
    // is considered on this very tick.
    if (c.manualMode == ManualMode::Active) c.timerCount = 0;
    // The lifetime is tested before the decrement: a lifetime of 2 posts the quit on the third
    // tick and then rests at -1.
    start.postQuit = c.lifetime == 0;
    if (c.lifetime >= 0) --c.lifetime;
    if (c.timerCount < kInt32Max) ++c.timerCount;
    // From the initial count of -3, the counts go -2, -1, 0, 1, so the first check is considered
    // on the fourth tick.
    start.considerCheck = c.timerCount > 0;
    return start;
}

void EndTick(TAgentCounters& c) {
    c.agentState = AgentState::Idle;
    c.inTick = false;
}

int ShotTimeStatus(TAgentCounters& c, int64_t probeSecondsInterval, int64_t probeSecondsLast, int64_t notBefore,
                   bool testMode, int64_t now) {
    int result = 0;
    if (c.periodic || c.cycleRequest) {
        // Test mode shortens only the wait to 5 s; the 0 and -1 tests below still read the stored
        // interval.
        const int64_t interval = testMode ? 5 : probeSecondsInterval;
        // Example: last 1000 and interval 3600 are due from now 4600 on; the saturating sum keeps
        // a huge last from wrapping into the past.
        if (now >= SaturatingAdd(probeSecondsLast, interval) && now >= notBefore) result = 1;
        if (probeSecondsInterval == 0 && result == 1) result = 2;
        if (probeSecondsInterval == -1) result = 0;
        // A request wins over an interval of -1 and over notBefore.
        if (c.cycleRequest) result = 1;
    }
    c.cycleRequest = false;
    return result;
}

void NoteShotTimeStatus(TAgentCounters& c, int status) {
    if (status == 2) c.periodic = false;
}

bool AsksBeforeCheck(int status, ManualMode manualMode, bool askBeforeCheck) {
    return status > 0 && (manualMode == ManualMode::Active || askBeforeCheck);
}

// Negative n counts as 0; n = 5 starts at -5, so the sixth tick considers a check.
int32_t SleepTimerCount(int64_t sleepTicks) { return ClampToInt32(-Max64(sleepTicks, 0)); }

void EndConsideredCheck(TAgentCounters& c) {
    if (c.manualMode == ManualMode::Active) c.manualMode = ManualMode::None;
}

bool TestModeOn(const Text& testMode, const Text& testModeDate, const Text& today) {
    return testMode == "1" && testModeDate == today;
}

bool TestModeReadDue(uint32_t now, uint32_t lastRead) {
    // The sum wraps: with lastRead 0xFFFFFFF0 the limit is 29984.
    return now > static_cast<uint32_t>(lastRead + 30000u);
}
