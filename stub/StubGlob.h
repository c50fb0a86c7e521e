// The program's process-wide state, kept below every flow: the package of
// the own executable and the facts start-up derives from it, the exit code,
// the own command line with its switches, the stub window's parts as the
// window registers them, the progress object, the work folder and the
// alternative temporary folder (the download abort flag is the HTTP
// client's, net/InetHTTP.h). Start-up and the window
// set it; the flows read and change it here. It reaches up to none of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "package/PackX.h"
#include "stub/AgentRules.h"
#include "ui/VProgBar.h"
#include "util/Text.h"

// The package of the program's own executable (an empty package before
// start-up has read it and after it has released it).
const TGFileInfo& OwnPackage();
// Start-up's package; test programs hand in one of their own.
void SetOwnPackage(std::unique_ptr<TGFileInfo> package);
// The own package carries the agent flag; start-up sets it once.
bool ThisIs_AutoUpdateProg();
void SetAutoUpdateProg(bool isAgent);
// Exit code of the process: 0 unless a setup's engine ran.
int StubExitCode();
void SetStubExitCode(int code);

// The running program's command line.
Text CommandTail();
bool HasSwitch(const Text& name);
Text GetSwitchValue(const Text& name);
int64_t GetSwitchInt(const Text& name, int64_t dflt);
// "%d.%d.%d.%d" from the file's version resource (empty path: the own
// executable); empty when the file has none.
Text FileVersionText(const Text& path);

// Run-mode tests.
bool X_ExeIsRunning();
bool ThisIs_Plain_AutoUpdate_Exe();
bool ThisIs_X_AutoUpdate_Exe();
bool IsCdSetFirstStage();
bool IsCdSetSecondStage();

// The stub window's timer 1, the program's heartbeat: the setup flow stops
// it on its first tick.
constexpr UINT_PTR kHeartbeat = 1;

// What the stub window registers for the flows while it exists: its handles
// and its progress procedure. All null before it is made and after it has gone.
struct StubWindowParts {
    HWND window = nullptr;
    HWND status = nullptr;    // status line
    HWND progress = nullptr;  // progress bar
    HWND activity = nullptr;  // activity bar
    TProgressProc progressProc = nullptr;
};
void RegisterStubWindow(const StubWindowParts& parts);

// The registered window and its children; the flows show and hide them.
HWND StubWindow();
HWND StatusLine();
HWND ProgressBar();
HWND ActivityBar();
// Progress reports (TProgressProc) to the registered window's procedure;
// nothing happens while no window is registered.
void StubWindowProgress(int mode, int reserved, int max, int position, int step, const Text& text);
// The one progress object of the process, made on first need, never freed;
// it reports through StubWindowProgress.
TProgBar& EnsureProgBar();

// A status text in a static control with a font of the face, character set
// and size in points; character sets 177 and 178 read right to left.
void SetStatusText(HWND control, const Text& text, const Text& fontName, int charset, int size);
// Keeps a font given to a static control until the control's next font
// (by SetStatusText or another call of this) replaces it.
void KeepStatusFont(HWND control, HFONT font);

// TEMP\SETUP_<DOS time word of the own executable's last write>: made empty
// on first use in the process, then kept. Empty when a junction or link
// lies in its place and cannot be removed: such a folder is not used.
Text WorkFolder();
// Deletes the work folder if this process made it (another copy may be
// using its own); a later WorkFolder makes it afresh under the same name.
void RemoveWorkFolder();

// An alternative temporary base on the fixed drive C:, D: or E: with the most
// room, when that is not the temporary folder's drive (found once).
bool FindAltTempDrive();
Text AltTempFolder();
void RemoveAltTempFolder();

// --- the agent --------------------------------------------------------------------

// The running executable's folder with one trailing backslash, and the two
// files the package names there. Test programs hand in a folder of their
// own (empty: the executable's again).
Text AgentFolder();
void SetAgentFolder(const Text& folder);
Text InfoFilePath();
Text OriginalFilePath();

// Files beyond this size are no agent INI files: they read as all defaults
// and take no writes (the platform would parse, or rewrite, the whole file
// at every key).
constexpr uint64_t kMaxAgentIniFile = 4u << 20;

// A key's value, read anew from its file at each call; the default for a
// missing file or key, an empty value or a value outside its kind.
Text ReadAgentText(const TAgentKey& key);
int64_t ReadAgentInt(const TAgentKey& key);
// Flags with an override position apply the override first.
bool ReadAgentFlag(const TAgentKey& key);
// The ask-before-check flag: only an override sets it.
bool AskBeforeCheck();
// A text of section "AutoUpdate" of the .original file.
Text AgentText(const Text& key, const Text& dflt);

// The keys the agent writes into section "OriginalSetup" of the .original
// file; clock seconds with their "__" companion. Failures are not looked at.
void WriteProbeSecondsInterval(int32_t value);
void WriteReAskSecondsInterval(int32_t value);
void WriteProbeSecondsLast(int64_t clockSeconds);
void WriteReAskSecondsLast(int64_t clockSeconds);
void WriteVersionOriginal(int32_t value);
void WriteOriginalStamp(int32_t value);

// The agent's counters and requests, and the eight flag overrides (255
// each at start).
TAgentCounters& AgentCounters();
TFlagOverrides& FlagOverrides();

// Test mode, re-read from HKCU\Software\Halvorn\Vesko\AutoUpdate when
// forced or when the last call lies more than 30 s back.
bool CheckTestMode(bool forced);
// As the last read found them.
bool TestMode();
Text TestModeFolder();

// Now as clock seconds (local time).
int64_t ClockSeconds();

// The client program that registered through wm_LocalMsg; notifications
// are posted to it, and go nowhere while none has registered.
void RegisterClient(HWND window, UINT message);
void NotifyClient(WPARAM code, LPARAM value);
