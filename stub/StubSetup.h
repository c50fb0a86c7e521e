// The setup flow: what a setup does once its window exists. It picks a
// temporary folder with room, asks when the temporary drive is short, runs
// the extraction with the window's progress, starts the engine, waits for it,
// learns from the completion atom whether it completed, and cleans up.
#pragma once

#include <windows.h>

#include "package/PackX.h"
#include "util/Failure.h"
#include "util/Handles.h"
#include "util/Platform.h"
#include "util/Text.h"

struct StubContext;

// The stub window's first timer tick in a setup.
void StartSetup(StubContext& ctx);
// A web setup's flow: takes the full setup from the source folder when a copy
// lies there (source is then the web setup's folder), else asks (when the
// package wants it) and downloads source + "/" + file name into the
// temporary folder; proves it by its web token and runs it with
// ExtractAndRun into the work folder. Says every failure in a box.
void WebDownloadSetup(StubContext& ctx, const Text& workFolder, const Text& source, const Text& fileName);
// Extracts the package at source into folder and runs its engine; true when
// the engine completed (it removed its atom). A source the caller holds open
// (and has proved) is read through that handle only.
bool ExtractAndRun(StubContext& ctx, const Text& folder, const Text& source, const Text& agentName, bool foreground,
                   const Text& parameters, const platform::File* opened = nullptr);
// Asks before extracting when the package wants the notice or space is
// short; true to go on.
bool ConfirmTempSpace(StubContext& ctx, const Text& folder, const TGFileInfo& package);
bool TempSpaceOk(const Text& folder, const TGFileInfo& package);
// "ForcePrompt" = "1": ask for every further disk.
bool ForcePromptSet();

// A started program: its process (invalid on failure) or why it did not
// start.
struct TStartedProgram {
    win::ProcessInformation process;
    TFailure failure;
};
// Starts the program at its full path with the command line as it stands:
// the system never looks for the program by cutting an unquoted command
// line at its blanks ("C:\Program.exe" for "C:\Program Files\...").
TStartedProgram StartProgram(const Text& application, const Text& commandLine, int showMode);
// Serves the window until the process has ended.
void WaitForProgram(StubContext& ctx, HANDLE process);
// The CD-set first stage: copies the setup into the work folder as "Y_" +
// its name and starts the copy as the second stage.
void HandOverToCdCopy(StubContext& ctx);
