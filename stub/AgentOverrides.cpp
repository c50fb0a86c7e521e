// The flag overrides and their list.
#include "stub/AgentOverrides.h"

#include "stub/AgentCycles.h"
#include "stub/AgentKeys.h"
#include "text/VSUB.h"
#include "util/Numbers.h"

uint8_t TFlagOverrides::Get(int position) const {
    // Positions are 1-based over a 0-based array, so Get(1) reads bytes[0]. Get(0) or Get(9) gives
    // 255 without touching the array.
    return position >= 1 && position <= kOverrideCount ? bytes[static_cast<size_t>(position - 1)] : kNotOverridden;
}

void TFlagOverrides::Set(int position, uint8_t value) {
    if (position >= 1 && position <= kOverrideCount) bytes[static_cast<size_t>(position - 1)] = value;
}

Text OverrideListText(const TFlagOverrides& overrides) {
    // With nothing overridden the list is "|255|255|255|255|255|255|255|255|".
    Text list = "|";
    for (uint8_t byte : overrides.bytes) list += IntText(byte) + "|";
    return list;
}

void ApplyOverrideList(TFlagOverrides& overrides, const Text& list) {
    for (int position = 1; position <= kOverrideCount; ++position) {
        int64_t value = 0;
        // Position 1 reads item 0. An item that does not parse leaves that byte at its previous
        // value.
        if (TryParseInt64(SUB::Item(list, position - 1, ""), value)) {
            overrides.Set(position, static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF));
        }
    }
}

Text AgentRestartCommand(const Text& agentFolder, const Text& agentExeName, const TFlagOverrides& overrides) {
    // The overrides travel as the /TRANSIENT= list, which ApplyOverrideList reads back in the new
    // copy.
    return ProgramStartCommand(agentFolder + agentExeName) + " /_ZZ=99 /WAIT=10 /TRANSIENT=" +
           OverrideListText(overrides);
}

bool FlagWithOverride(uint8_t overrideByte, const Text& raw) {
    return overrideByte == kNotOverridden ? KeyFlag(raw) : overrideByte == 1;
}
