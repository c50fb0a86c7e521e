// The counting rules of the agent's one-second tick: the agent's counters
// and requests, whether a check is due, the user's check, and test mode.
#pragma once

#include <cstdint>

#include "util/Text.h"

// What the agent is doing, as agent message 7 answers it (numbers fixed: a
// client reads them).
enum class AgentState : int { Idle = 0, Checking = 1, Downloading = 2, Installing = 3 };
// The user's check: none, asked for by message 31 with value 2 (and begun at
// the next tick), or under way.
enum class ManualMode : int { None = 0, Active = 1, Requested = 2 };

// The agent's process-wide counters and requests.
struct TAgentCounters {
    int32_t timerCount = -3;  // checks are considered only above 0
    int32_t lifetime = -1;    // ticks left before the agent quits; -1 none
    bool periodic = true;     // checks by the clock allowed
    bool cycleRequest = false;
    ManualMode manualMode = ManualMode::None;
    bool justDownloadInfoFile = false;
    AgentState agentState = AgentState::Idle;
    bool inTick = false;
};

// What a tick does after its counting.
struct TTickStart {
    bool busy = false;           // a tick is running: return at once
    bool fetchInfoOnly = false;  // only fetch the information file
    bool postQuit = false;       // the lifetime has run out
    bool considerCheck = false;  // the count is above 0
};
// Steps 1 to 8 of a tick: the guard, the fetch request, the manual mode, the
// lifetime and the count (held at the top of its range).
TTickStart BeginTick(TAgentCounters& counters);
// The end of every tick that began: idle, guard cleared.
void EndTick(TAgentCounters& counters);

// Whether a check is due by the clock (1), due and the last by the clock in
// this process (2), or not (0); clears the cycle request. A check by the
// clock is not due before notBefore (a busy server's Retry-After); a
// requested one is.
int ShotTimeStatus(TAgentCounters& counters, int64_t probeSecondsInterval, int64_t probeSecondsLast, int64_t notBefore,
                   bool testMode, int64_t now);
// After the status: 2 stops checks by the clock for good.
void NoteShotTimeStatus(TAgentCounters& counters, int status);
// The pre-check question is asked for a due check when it is the user's or
// the ask-before-check flag is set.
bool AsksBeforeCheck(int status, ManualMode manualMode, bool askBeforeCheck);

// The count a transient copy started with "/SleepX=" n >= 0 begins with: -n.
int32_t SleepTimerCount(int64_t sleepTicks);
// Manual mode ends with the tick that considered a check, whether it ran or
// the user declined it.
void EndConsideredCheck(TAgentCounters& counters);

// Test mode: "TestMode" reads "1" and "TestModeDate" is today's date text.
bool TestModeOn(const Text& testMode, const Text& testModeDate, const Text& today);
// An unforced look at the registry is due more than 30 s after the last
// call (32-bit millisecond tick counts, wrapping).
bool TestModeReadDue(uint32_t now, uint32_t lastRead);
