// The run-mode dispatch and the stub window: the one small top-level window
// (status line, progress bar, activity bar) whose loop every run mode that
// keeps running lives in, whose one-second timer is the program's heartbeat,
// and whose close request stops a running download.
#pragma once

#include "util/Text.h"

// Chooses the run mode and runs it; called once by start-up.
void DoRunStubWin();

// Creates the stub window (hidden), runs its message loop and returns when
// the loop has ended. In a namespace: the program's entry holds the name.
namespace stubwin {
void WinMain();
}  // namespace stubwin
// The window's class: ".AutoUpdate." + own name for agents, the full path
// of the own executable for setups.
Text StubClassName();

// What timer 1 runs on each tick: a setup's first tick runs the setup flow,
// an agent's every tick the agent's tick. Test programs hand in their own.
using StubTick = void (*)();
void SetStubTick(StubTick tick);

// The close request: false (the window stays) when it only aborted a
// download, true when the window may go.
bool CloseMainWindow();
// Marks downloads aborted, deletes the work folder and ends the loop.
void DestroyMainWindow();

// The window's progress procedure (TProgressProc), which it registers with
// its handles: mode 0 sets the bars' range (the low 16 bits of max),
// position and step; mode 1 steps the progress bar and moves the activity
// bar through 1..5, 0.
void StubProgressProc(int mode, int reserved, int max, int position, int step, const Text& text);
