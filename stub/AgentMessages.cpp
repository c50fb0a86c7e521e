// What the agent messages mean.
#include "stub/AgentMessages.h"

#include <limits>

#include "text/VSUB.h"
#include "util/Numbers.h"

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

}  // namespace

// Example: a 32-bit sender's 3000000000 arrives as -1294967296, which is not below kInt32Min, so
// it becomes 3000000000 again. -5000000000 lies below that range and stays as it is, and values of
// 0 or more pass unchanged.
int64_t ClockSecondsFromMessage(int64_t value) {
    return value < 0 && value >= kInt32Min ? static_cast<int64_t>(static_cast<uint32_t>(value)) : value;
}

// Types 20..25 become override positions 1..6 by subtracting 19, so messages reach only those six
// positions. Any type not listed, such as 6 or 16..19, gives the default meaning: kind None with
// no key.
TAgentMsgMeaning AgentMessageMeaning(uint64_t type) {
    using K = AgentMsgKind;
    switch (type) {
        case 4: return {K::Query, &agentkey::VersionOriginal, 0};
        case 5: return {K::Query, &agentkey::VersionNew, 0};
        case 7: return {K::QueryState, nullptr, 0};
        case 8: return {K::Query, &agentkey::ProbeSecondsInterval, 0};
        case 9: return {K::Query, &agentkey::ReAskSecondsInterval, 0};
        case 10: return {K::Query, &agentkey::ProbeSecondsLast, 0};
        case 11: return {K::Query, &agentkey::ReAskSecondsLast, 0};
        case 12: return {K::Write, &agentkey::ProbeSecondsInterval, 0};
        case 13: return {K::Write, &agentkey::ReAskSecondsInterval, 0};
        case 14: return {K::Write, &agentkey::ProbeSecondsLast, 0};
        case 15: return {K::Write, &agentkey::ReAskSecondsLast, 0};
        case 20: case 21: case 22: case 23: case 24: case 25:
            return {K::SetOverride, nullptr, static_cast<int>(type - 19)};
        case 30: return {K::SetLifetime, nullptr, 0};
        case 31: return {K::RequestCheck, nullptr, 0};
        case 32: return {K::RequestInfoFetch, nullptr, 0};
        default: return {};
    }
}

// Query, QueryState and Write are left to the caller; only the four kinds that touch the counters
// or the overrides act here.
void ApplyAgentMessage(const TAgentMsgMeaning& meaning, int64_t value, TAgentCounters& c, TFlagOverrides& overrides) {
    switch (meaning.kind) {
        case AgentMsgKind::SetOverride:
            // Only the low 8 bits are kept: 257 sets 1, and -1 sets 255, which reads as not
            // overridden again.
            overrides.Set(meaning.overridePosition, static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF));
            break;
        case AgentMsgKind::SetLifetime:
            // Clamped rather than cut, so 5000000000 becomes 2147483647.
            c.lifetime = ClampToInt32(value);
            break;
        case AgentMsgKind::RequestCheck:
            c.cycleRequest = true;
            // A negative count from SleepTimerCount would otherwise make BeginTick skip the
            // requested check, so the count is raised to at least 1.
            if (c.timerCount < 1) c.timerCount = 1;
            if (value == 2) c.manualMode = ManualMode::Requested;
            break;
        case AgentMsgKind::RequestInfoFetch:
            c.justDownloadInfoFile = true;
            break;
        default:
            break;
    }
}

void ParseClientSwitch(const Text& value, int64_t& window, int64_t& message) {
    // A missing or non-numeric part yields the default 0 for that number.
    const Text list = ":" + value + ":";
    window = SUB::ItemInt(list, 0, 0);
    message = SUB::ItemInt(list, 1, 0);
}
