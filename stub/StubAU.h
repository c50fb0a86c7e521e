// The auto-update agent's flows: the plain agent's hand-over to its
// transient copy, the copy's one-second tick that decides whether a check is
// due, the check with its decision, the agent messages, and the fetch of the
// information file. The stub window routes its timer and messages here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/Text.h"

// --- the plain agent and its transient copy -------------------------------------------

// The transient copy's path: the agent folder + "X_" + the own file name.
Text TransientCopyPath();
// Makes "X_" + the own name beside the plain agent and starts it hidden
// (unless a copy runs and "/_ZZ=" is not "99"); with arguments, waits up to
// 3 s for the copy's window, so that the switches posted next reach it.
void CreateAndRun_X_Exe();
// Posts "/STOP=", "/WM_MSG=" and "/TEST=" to the running copy; true when a
// message went out.
bool HandleParamOK(bool wasRunning);
// Applies the override list of "/TRANSIENTx=" when the command line has one.
void ApplyTransientSwitch();

// --- the timer and the agent messages --------------------------------------------------

// Now in clock seconds; a test hands in its own.
using TClockSource = int64_t (*)();

// The stub window's timer in an agent.
void AgentTimerTick();
// One tick: counting, the lifetime, and a check when one is due.
void AgentTick(TClockSource clock);
// 0 no check, 1 a check, 2 a check and the last by the clock.
int ShotTimeStatus(int64_t now);
// The question before the user's check; true to go on.
bool AskPreCheckQuestion();
// One check: fetch, decide, and run the cycle of a positive decision.
void PerformShot(TClockSource clock);

// The handlers of the agent's window messages.
LRESULT HandleAgentMessage(WPARAM type, LPARAM value);
void HandleShutDownMessage(WPARAM ticks);
void HandleClientRegistration(HWND stubWindow, WPARAM clientWindow, LPARAM clientMessage);

// --- the decision and the fetch ------------------------------------------------------------

// The decision on the information file just fetched (or not): true for
// code 6; code and text name how far the chain got.
bool GetOkToPerformAU(bool fetched, int& code, Text& text, int64_t now);
// The file the publication announces has its size, give or take 99 bytes.
bool SizeTestPasses();

// The files the agent fetches.
enum class AUFileKind { Info = 1 };
// Fetches the file name (its file-name part) from the folder (the test-mode
// folder in test mode): a local or network folder first. The information
// file goes to InfoFilePath, also when nothing arrived; true when it arrived,
// is not empty and is no HTML error page.
bool DownloadFileAU(const Text& folder, const Text& name, AUFileKind kind, Text& error);

// --- the cycles a positive decision runs ------------------------------------------------------

// The update cycle (the next stage of the agent): logs its start and end and
// reports that nothing was installed.
bool PerformAutoUpdate();
// The inform cycle (likewise): logs its start and end; nothing was shown.
bool PerformAutoInform();
// Starts the plain agent anew with this agent's override list and ends this
// agent, unless another program has set its lifetime.
void ReStartAutoUpdateExe();
