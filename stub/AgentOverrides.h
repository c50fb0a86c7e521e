// The eight flags another program may override for the agent, the list
// form in which they are handed on, and the restart command that carries
// them.
#pragma once

#include <array>
#include <cstdint>

#include "util/Text.h"

// Positions in the override list.
enum class OverrideFlag : int {
    AskBeforeCheck = 1,
    RequestConfirmationBeforeDownload = 2,
    RequestConfirmationBeforeInstall = 3,
    BackgroundUpdate = 4,
    InformFinish = 5,
    RestartProcess = 6,
    RequestConfirmationBeforeDownloadForce = 7,
    RequestConfirmationBeforeInstallForce = 8,
};
constexpr int kOverrideCount = 8;
constexpr uint8_t kNotOverridden = 255;

struct TFlagOverrides {
    std::array<uint8_t, kOverrideCount> bytes{kNotOverridden, kNotOverridden, kNotOverridden, kNotOverridden,
                                              kNotOverridden, kNotOverridden, kNotOverridden, kNotOverridden};
    // Position 1..8; other positions read as not overridden and are not set.
    uint8_t Get(int position) const;
    void Set(int position, uint8_t value);
};

// "|" and each byte in decimal followed by "|".
Text OverrideListText(const TFlagOverrides& overrides);
// Sets each byte whose item (position - 1) is a decimal integer to its low
// 8 bits; missing, empty and other items leave the byte as it is.
void ApplyOverrideList(TFlagOverrides& overrides, const Text& list);
// The plain agent's command line that restarts the agent after an update:
// a new copy even while this one runs, after 10 s, with these overrides.
Text AgentRestartCommand(const Text& agentFolder, const Text& agentExeName, const TFlagOverrides& overrides);
// 255: the key's flag decides; otherwise true exactly for the byte 1.
bool FlagWithOverride(uint8_t overrideByte, const Text& raw);
