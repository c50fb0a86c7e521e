// The auto-update agent's flows: the plain agent's hand-over to its
// transient copy, the copy's one-second tick that decides whether a check is
// due, the check with its decision, the agent messages, and the fetch of the
// information file. The stub window routes its timer and messages here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/Platform.h"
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
enum class AUFileKind { Info = 1, Update = 2, Inform = 3 };

// A fetched update or inform file: in the agent's fetch folder, held open
// with writers and deleters denied from its proof until the cycle has used
// it, so that what was proved is what is installed or shown.
struct TFetchedFile {
    Text path;
    platform::File file;
    Text informText;  // an inform file's whole text, as it was proved
};

// The agent's own folder for the update and inform files it fetches, inside
// its work folder: nothing a publication names reaches the product's folder
// before its proof. Empty while the work folder cannot be had.
Text FetchFolder();

// Fetches the file (its file-name part) from the folder (the test-mode
// folder in test mode): a local or network folder first, the web second. A
// folder named by a publication is used only by an agent whose own address
// is a folder. The information file goes to InfoFilePath, also when nothing
// arrived, and counts when it is not empty and no HTML error page. An
// update or inform file goes into the fetch folder and counts when it
// proves to be the own product's (its token; an update also its signer
// when the agent is signed), read through the handle that fetched then
// holds; one that does not is deleted and reported in a box, as is a
// server's refusal. A name that is no plain file name, or names one of the
// agent's own files, fetches nothing. The error is the download's, or empty.
bool DownloadFileAU(const Text& folder, const Text& name, AUFileKind kind, Text& error,
                    TFetchedFile* fetched = nullptr);
// Whether the open file belongs to the own product; an inform file's text
// is kept in informText.
bool ProvesOrigin(AUFileKind kind, const platform::File& file, const Text& path, Text* informText = nullptr);
// Inform files beyond this size are refused: a message is a page, not a
// download.
constexpr uint64_t kMaxInformFile = 4u << 20;
// A copy of a proved inform file for the product beside the agent, unless
// a file of that name lies there that is one of the agent's own or not an
// inform file of the product; true when the copy was written.
bool KeepInformFile(const TFetchedFile& inform);

// --- the cycles a positive decision runs ------------------------------------------------------

// The update cycle: asks or tells as the publication says, downloads and
// proves the new setup, shuts the running program down, installs it
// through the setup flow, records the new version, tells the user and
// starts the program again; true when the setup signalled success.
bool PerformAutoUpdate();
// The inform cycle: downloads and proves the inform file and shows its
// message (or opens its web address); true when something was shown.
bool PerformAutoInform();
// Starts the plain agent anew with this agent's override list and ends this
// agent, unless another program has set its lifetime.
void ReStartAutoUpdateExe();
