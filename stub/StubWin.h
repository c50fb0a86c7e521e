// The run-mode dispatch and the stub window: the one small top-level window
// (status line, progress bar, activity bar) whose loop every run mode that
// keeps running lives in, whose one-second timer is the program's heartbeat,
// and whose close request stops a running download.
#pragma once

#include "stub/StubGlob.h"
#include "util/Text.h"

// Chooses the run mode and runs it; called once by start-up.
void DoRunStubWin(StubContext& ctx);

// Creates the stub window (hidden), runs its message loop and returns when
// the loop has ended. In a namespace: the program's entry holds the name.
namespace stubwin {
void WinMain(StubContext& ctx);
}  // namespace stubwin
// The window's class: ".AutoUpdate." + own name for agents, the full path
// of the own executable for setups.
Text StubClassName(const StubContext& ctx);

// The close request: false (the window stays) when it only aborted a
// download, true when the window may go.
bool CloseMainWindow(StubContext& ctx);
// Marks downloads aborted, deletes the work folder and ends the loop.
void DestroyMainWindow(StubContext& ctx);
