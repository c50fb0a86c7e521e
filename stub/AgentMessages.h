// The agent's window messages: the three messages other programs post or
// send to the transient copy, the notifications it posts to a registered
// client, and what each type of agent message means.
#pragma once

#include <cstdint>

#include "stub/AgentKeys.h"
#include "stub/AgentOverrides.h"
#include "stub/AgentTimer.h"
#include "util/Text.h"

// The window messages the plain agent and other programs post (or send) to
// the transient copy's window (WM_USER + 99 .. 101).
constexpr unsigned wm_ShutDown = 1123;  // lifetime := first parameter
constexpr unsigned wm_LocalMsg = 1124;  // client window, client message
constexpr unsigned wm_AgentMsg = 1125;  // type, value; the answer is the result

// The notifications a registered client receives (wm_LocalMsg), with a phase
// or a value; the numbers are the client's protocol.
enum class ClientNote : int {
    InfoFetch = 40,     // fetching the information file: 1 starts, 2 ended
    Download = 41,      // downloading the update or inform file
    Install = 42,       // installing the update
    WindowGone = 43,    // the agent's window has ended
    AgentWindow = 50,   // the agent's window handle, after registration
    AgentMessage = 51,  // the number of wm_AgentMsg, after registration
};

// The agent messages (wm_AgentMsg): what a type means.
enum class AgentMsgKind {
    None,
    Query,          // answer the key's value (low 32 bits)
    QueryState,     // answer the agent state
    Write,          // write the key
    SetOverride,    // flag override position := low 8 bits
    SetLifetime,
    RequestCheck,
    RequestInfoFetch,
};
struct TAgentMsgMeaning {
    AgentMsgKind kind = AgentMsgKind::None;
    const TAgentKey* key = nullptr;  // Query and Write
    int overridePosition = 0;
};
TAgentMsgMeaning AgentMessageMeaning(uint64_t type);
// The clock seconds a message carries for "ProbeSecondsLast" and
// "ReAskSecondsLast". A 32-bit sender can pass today's value (above 2^31)
// only as a negative number, and a 64-bit receiver sees it sign-extended:
// values in the negative 32-bit range count as the unsigned 32-bit number,
// the same that the query of types 10 and 11 answers.
int64_t ClockSecondsFromMessage(int64_t value);
// Applies the meanings that change only the counters and the overrides.
void ApplyAgentMessage(const TAgentMsgMeaning& meaning, int64_t value, TAgentCounters& counters,
                       TFlagOverrides& overrides);

// "/WM_MSG=" a:b, each a decimal number or 0.
void ParseClientSwitch(const Text& value, int64_t& window, int64_t& message);
