// The process's state in one object, StubContext: start-up makes it from the
// image and the command line it is handed and passes it by reference to every
// flow, so that no module keeps state of its own and a test builds a context
// and runs a flow. Here too the operations that read and change it: the
// command line's switches and the run-mode tests, the stub window's
// registered parts with the progress object and the status fonts, the work
// and alternative temporary folders, and the agent's files, keys, state,
// test mode and client.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "net/InetHTTP.h"
#include "package/PackTexts.h"
#include "package/PackX.h"
#include "stub/AgentCycles.h"
#include "stub/AgentKeys.h"
#include "stub/AgentMessages.h"
#include "text/Common.h"
#include "ui/VMsgBox.h"
#include "ui/VProgBar.h"
#include "util/Handles.h"
#include "util/Text.h"
#include "util/Utils.h"
#include "util/VDebug.h"

struct StubContext;

// What timer 1 runs on each tick: a setup's first tick runs the setup flow,
// an agent's every tick the agent's tick. Test programs hand in their own.
using StubTick = void (*)(StubContext& ctx);

// The stub window's timer 1, the program's heartbeat: the setup flow stops
// it on its first tick.
constexpr UINT_PTR kHeartbeat = 1;

// What the stub window registers for the flows while it exists: its handles.
// All null before it is made and after it has gone.
struct StubWindowParts {
    HWND window = nullptr;
    HWND status = nullptr;    // status line
    HWND progress = nullptr;  // progress bar
    HWND activity = nullptr;  // activity bar
};

// The window's own state between its messages.
struct TStubWindowState {
    StubWindowParts parts;
    win::Window owner;  // destroys the window should the loop be left early
    bool loopExit = false;
    int activityCounter = 0;
    StubTick tick = nullptr;
    // Fonts given to status controls; a control's new font replaces its old.
    std::vector<std::pair<HWND, win::GdiObject>> statusFonts;
};

// The folders a process makes in the temporary places, each made on first
// need and kept.
struct TTempFolders {
    Text work;           // empty until first made
    Text altTempBase;    // the alternative temporary base, found once
    Text altTempFolder;
};

// The agent's process-wide state.
struct TAgentState {
    Text folder;  // empty: the executable's folder (test programs hand in theirs)
    TAgentCounters counters;
    TFlagOverrides overrides;
    bool testMode = false;
    Text testModeFolder;
    uint32_t lastTestModeRead = 0;
    HWND clientWindow = nullptr;
    UINT clientMessage = 0;
};

struct StubContext {
    // Reads the package of the image and finds the command line's tail.
    StubContext(HINSTANCE instance, Text commandLine, Text image);
    StubContext(const StubContext&) = delete;
    StubContext& operator=(const StubContext&) = delete;

    const HINSTANCE instance;
    const Text commandLine;  // the whole command line, as the platform reports it
    const Text image;        // the program's own file
    TGFileInfo package;      // of the image
    bool isAgent;            // the package carries the agent flag
    Text commandTail;        // the command line without the program's own name
    // The own package's texts in the user's language: chosen once, and read
    // for every text the program shows, a downloaded package's included.
    TPackTexts texts;
    int exitCode = 0;        // 0 unless a setup's engine ran
    int failedWrites = 0;    // write failures shown in this process

    TTrace trace;
    TWaits waits;            // the message-pumping waits, which a test may speed up
    TInternet internet{waits};
    TBoxStyle boxStyle;      // the font of every box, and the refusal of AutoPlay
    TMacroFacts macros;      // what the macros of the agent's names expand to
    TStubWindowState window;
    std::unique_ptr<TProgBar> progress;
    TTempFolders folders;
    TAgentState agent;

    // Shorthands of the diagnostic outputs.
    trace::LockedLine Trace() { return trace.Line(); }
    trace::LockedLine PidTrace() { return trace.PidLine(); }
    void StubLog(const Text& text) { trace.StubLog(text); }
    void StubLog(const char* text) { trace.StubLog(text); }
    void StubLog(const char* label, const Text& value) { trace.StubLog(label, value); }
    // A message-pumping wait (util/Utils.h) through the context's waits.
    void Wait(DWORD slice, int64_t milliseconds) { waits.Wait(slice, milliseconds); }
};

// A numbered step of a flow in the trace: " ==== <flow>-<step> ====".
void TraceStep(StubContext& ctx, const char* flow, int step);

// --- the command line and the run mode ---------------------------------------------

bool HasSwitch(const StubContext& ctx, const char* name);
Text GetSwitchValue(const StubContext& ctx, const char* name);
int64_t GetSwitchInt(const StubContext& ctx, const char* name, int64_t dflt);
// "%d.%d.%d.%d" from the file's version resource; empty when it has none.
Text FileVersionText(const Text& path);

bool X_ExeIsRunning(const StubContext& ctx);
bool ThisIs_Plain_AutoUpdate_Exe(const StubContext& ctx);
bool ThisIs_X_AutoUpdate_Exe(const StubContext& ctx);
bool IsCdSetFirstStage(const StubContext& ctx);
bool IsCdSetSecondStage(const StubContext& ctx);
// The own executable's folder, with one trailing backslash or none.
Text ImageFolder(const StubContext& ctx, bool withBackslash);

// --- the stub window ---------------------------------------------------------------

// The registered window and its children; the flows show and hide them.
inline HWND StubWindow(const StubContext& ctx) { return ctx.window.parts.window; }
inline HWND StatusLine(const StubContext& ctx) { return ctx.window.parts.status; }
inline HWND ProgressBar(const StubContext& ctx) { return ctx.window.parts.progress; }
inline HWND ActivityBar(const StubContext& ctx) { return ctx.window.parts.activity; }
// The window's progress procedure (TProgressProc): Range sets the bars'
// range (the low 16 bits of max), position and step; Step steps the progress
// bar (step steps when above 1: a report that covers several blocks) and
// moves the activity bar through 1..5, 0. Nothing happens while no
// window is registered.
void StubProgressProc(StubContext& ctx, ProgressMode mode, int reserved, int max, int position, int step);
// The one progress object of the process, made on first need; it reports
// through StubProgressProc.
TProgBar& EnsureProgBar(StubContext& ctx);

// A status text in a static control with a font of the face, character set
// and size in points; character sets 177 and 178 read right to left.
void SetStatusText(StubContext& ctx, HWND control, const Text& text, const Text& fontName, int charset, int size);
// Keeps a font given to a static control until the control's next font
// (by SetStatusText or another call of this) replaces it.
void KeepStatusFont(StubContext& ctx, HWND control, HFONT font);

// --- the temporary folders -----------------------------------------------------------

// TEMP\SETUP_<DOS time word of the own executable's last write>: made empty
// on first use in the process, then kept. Empty when a junction or link
// lies in its place and cannot be removed: such a folder is not used.
Text WorkFolder(StubContext& ctx);
// Deletes the work folder if this process made it (another copy may be
// using its own); a later WorkFolder makes it afresh under the same name.
void RemoveWorkFolder(StubContext& ctx);

// An alternative temporary base on the fixed drive C:, D: or E: with the most
// room, when that is not the temporary folder's drive (found once).
bool FindAltTempDrive(StubContext& ctx);
Text AltTempFolder(StubContext& ctx);
void RemoveAltTempFolder(StubContext& ctx);

// --- the agent --------------------------------------------------------------------

// The agent's folder with one trailing backslash, and the two files the
// package names there.
Text AgentFolder(const StubContext& ctx);
Text InfoFilePath(const StubContext& ctx);
Text OriginalFilePath(const StubContext& ctx);

// Files beyond this size are no agent INI files: they read as all defaults
// and take no writes (the platform would parse, or rewrite, the whole file
// at every key).
constexpr uint64_t kMaxAgentIniFile = 4u << 20;

// A key's value, read anew from its file at each call; the default for a
// missing file or key, an empty value or a value outside its kind.
Text ReadAgentText(const StubContext& ctx, const TAgentKey& key);
int64_t ReadAgentInt(const StubContext& ctx, const TAgentKey& key);
// Flags with an override position apply the override first.
bool ReadAgentFlag(const StubContext& ctx, const TAgentKey& key);
// The ask-before-check flag: only an override sets it.
bool AskBeforeCheck(const StubContext& ctx);
// A text of section "AutoUpdate" of the .original file.
Text AgentText(const StubContext& ctx, const char* key, const char* dflt);
// The font of the agent's boxes: section "MsgBox" of the .original file (a
// size of 0 keeps the current one).
TBoxFont AgentBoxFont(const StubContext& ctx);

// The keys the agent writes into section "OriginalSetup" of the .original
// file; clock seconds with their "__" companion. Failures are not looked at.
void WriteProbeSecondsInterval(const StubContext& ctx, int32_t value);
void WriteReAskSecondsInterval(const StubContext& ctx, int32_t value);
void WriteProbeSecondsLast(const StubContext& ctx, int64_t clockSeconds);
void WriteReAskSecondsLast(const StubContext& ctx, int64_t clockSeconds);
void WriteVersionOriginal(const StubContext& ctx, int32_t value);
// The validators of the information file just taken (empty: none).
void WriteInfoValidators(const StubContext& ctx, const Text& lastModified, const Text& etag);
void WriteProbeSecondsNotBefore(const StubContext& ctx, int64_t clockSeconds);
void WriteOriginalStamp(const StubContext& ctx, int32_t value);

// Test mode, re-read from HKCU\Software\Halvorn\Vesko\AutoUpdate when
// forced or when the last call lies more than 30 s back.
bool CheckTestMode(StubContext& ctx, bool forced);

// Now as clock seconds (local time).
int64_t ClockSeconds();

// The client program that registered through wm_LocalMsg; notifications
// are posted to it, and go nowhere while none has registered.
void RegisterClient(StubContext& ctx, HWND window, UINT message);
void NotifyClient(const StubContext& ctx, ClientNote note, LPARAM value);
