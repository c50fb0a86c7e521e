// The agent's rules on any input: override lists, INI values of every kind,
// the decision, the timer's counting and status, agent messages and the
// composed texts. Checks what must hold whatever the input.
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "stub/AgentCycles.h"
#include "stub/AgentDecision.h"
#include "stub/AgentKeys.h"
#include "stub/AgentMessages.h"
#include "stub/AgentOverrides.h"
#include "stub/AgentTexts.h"
#include "stub/AgentTimer.h"

namespace {

int64_t Int64Of(const std::string& part) {
    int64_t value = 0;
    std::memcpy(&value, part.data(), part.size() < sizeof value ? part.size() : sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Splitter in(data, size);

    // An override list applied twice is applied once; its text reads back.
    const std::string list = in.Next();
    TFlagOverrides overrides;
    ApplyOverrideList(overrides, list);
    const TFlagOverrides once = overrides;
    ApplyOverrideList(overrides, list);
    if (overrides.bytes != once.bytes) __builtin_trap();
    TFlagOverrides copy;
    ApplyOverrideList(copy, OverrideListText(overrides));
    if (copy.bytes != overrides.bytes) __builtin_trap();

    // Every key's value in its kind.
    const std::string raw = in.Next();
    const TAgentKey keys[] = {agentkey::VersionOriginal, agentkey::ProbeSecondsInterval, agentkey::AutoInformW};
    for (const TAgentKey& key : keys) {
        const int64_t value = KeyInt(key, raw);
        if (key.kind == KeyKind::Int32 && value != static_cast<int32_t>(value)) __builtin_trap();
    }
    const auto byte = static_cast<uint8_t>(in.NextInt(256));
    if (FlagWithOverride(byte, raw) != (byte == 1 || (byte == kNotOverridden && raw == "1"))) __builtin_trap();
    (void)OriginalFileNameOf(raw);
    (void)CompanionText(Int64Of(raw), ':');

    // The decision's code names how far the chain got.
    TDecisionFacts f;
    f.fetched = in.NextInt(2) == 1;
    f.versionOriginal = static_cast<int32_t>(Int64Of(in.Next()));
    f.versionNew = static_cast<int32_t>(Int64Of(in.Next()));
    f.infoStamp = static_cast<int32_t>(in.NextInt(3));
    f.originalStamp = static_cast<int32_t>(in.NextInt(3));
    f.now = Int64Of(in.Next());
    f.reAskSecondsLast = Int64Of(in.Next());
    f.reAskSecondsInterval = Int64Of(in.Next());
    f.manual = in.NextInt(2) == 1;
    f.validVersions = in.Next();
    const bool sizeOk = in.NextInt(2) == 1;
    bool asked = false;
    const int code = DecisionCodeFor(f, [&] {
        asked = true;
        return sizeOk;
    });
    if (code < 0 || code > 6 || asked != (code >= 5) || DecisionText(code).empty()) __builtin_trap();
    if (code == 6 && (f.versionNew <= f.versionOriginal || !f.fetched)) __builtin_trap();
    (void)SizeWithinTolerance(static_cast<int32_t>(f.now), static_cast<int32_t>(f.reAskSecondsLast));

    // Ticks and messages keep the counters in their ranges.
    TAgentCounters c;
    for (int i = 0; i < 8; ++i) {
        const std::string message = in.Next();
        if (message.empty()) break;
        const TAgentMsgMeaning meaning = AgentMessageMeaning(static_cast<uint64_t>(Int64Of(message)));
        ApplyAgentMessage(meaning, Int64Of(in.Next()), c, overrides);
        if (meaning.kind == AgentMsgKind::Query && meaning.key == nullptr) __builtin_trap();
        const TTickStart start = BeginTick(c);
        if (start.busy) __builtin_trap();
        if (start.considerCheck) {
            // Any not-before time: the difference wraps, as the fuzzed values may lie far apart.
            const auto notBefore = static_cast<int64_t>(static_cast<uint64_t>(f.now) - static_cast<uint64_t>(f.reAskSecondsLast));
            const int status = ShotTimeStatus(c, f.reAskSecondsInterval, f.reAskSecondsLast, notBefore, f.manual, f.now);
            if (status < 0 || status > 2 || c.cycleRequest) __builtin_trap();
            NoteShotTimeStatus(c, status);
        }
        EndTick(c);
        if (c.inTick || c.agentState != AgentState::Idle || (c.manualMode == ManualMode::Requested && start.considerCheck)) __builtin_trap();
    }

    const std::string folder = in.Next();
    (void)PreCheckQuestionText(raw, list, folder, folder, f.manual, in.Next());
    int64_t window = 0;
    int64_t messageNumber = 0;
    ParseClientSwitch(folder, window, messageNumber);
    return 0;
}
