// The auto-update agent's hand-over, tick and messages: the plain agent's
// hand-over to its transient copy, the copy's one-second tick that decides
// whether a check is due, the check with its decision, and the agent
// messages. The stub window routes its timer and messages here; the cycles
// a decision runs are in AgentUpdate and AgentInform, the fetch in
// AgentFetch.
#pragma once

#include <windows.h>

#include <cstdint>

#include "stub/AgentDecision.h"
#include "stub/StubGlob.h"
#include "util/Text.h"

// --- the plain agent and its transient copy -------------------------------------------

// The transient copy's path: the agent folder + "X_" + the own file name.
Text TransientCopyPath(const StubContext& ctx);
// Makes "X_" + the own name beside the plain agent and starts it hidden
// (unless a copy runs and "/_ZZ=" is not "99"); with arguments, waits up to
// 3 s for the copy's window, so that the switches posted next reach it.
void CreateAndRun_X_Exe(StubContext& ctx);
// Posts "/STOP=", "/WM_MSG=" and "/TEST=" to the running copy; true when a
// message went out.
bool HandleParamOK(StubContext& ctx, bool wasRunning);
// Applies the override list of "/TRANSIENTx=" when the command line has one.
void ApplyTransientSwitch(StubContext& ctx);

// --- the timer and the agent messages --------------------------------------------------

// Now in clock seconds; a test hands in its own.
using TClockSource = int64_t (*)();

// The stub window's timer in an agent.
void AgentTimerTick(StubContext& ctx);
// One tick: counting, the lifetime, and a check when one is due.
void AgentTick(StubContext& ctx, TClockSource clock);
// 0 no check, 1 a check, 2 a check and the last by the clock.
int ShotTimeStatus(StubContext& ctx, int64_t now);
// The question before the user's check; true to go on.
bool AskPreCheckQuestion(StubContext& ctx);
// One check: fetch, decide, and run the cycle of a positive decision.
void PerformShot(StubContext& ctx, TClockSource clock);

// The handlers of the agent's window messages.
LRESULT HandleAgentMessage(StubContext& ctx, WPARAM type, LPARAM value);
void HandleShutDownMessage(StubContext& ctx, WPARAM ticks);
void HandleClientRegistration(StubContext& ctx, HWND stubWindow, WPARAM clientWindow, LPARAM clientMessage);

// --- the decision --------------------------------------------------------------------

// The decision on the information file just fetched (or not): its code (6
// to go on) and text, traced and logged.
TDecision GetOkToPerformAU(StubContext& ctx, bool fetched, int64_t now);
// The file the publication announces has its size, give or take 99 bytes.
bool SizeTestPasses(StubContext& ctx);
