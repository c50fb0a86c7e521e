// The rules of the update and inform cycles that need no Windows: how the
// running program is shut down and whom that may reach, how the user is
// asked, which names and folders a publication may give the agent, and how
// a program is started again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "stub/AgentTimer.h"
#include "util/Text.h"

// How the running program is shut down before an update ("ShutDownMethod",
// compared exactly): any other text sends nothing but waits for its end.
enum class ShutDownMethod { IssueMessageBox, Close, Quit, Terminate, DontShutDown, WaitOnly };
ShutDownMethod ShutDownMethodOf(const Text& text);

// How a message before downloading or installing is shown: not at all, as
// a notice without a choice, or as a Yes/No question. The user's check
// (manual mode 1) asks nothing.
enum class Confirmation { None, Notice, Question };
Confirmation ConfirmationOf(bool request, bool force, ManualMode manualMode);

// The name under which the agent stores a fetched update or inform file: the
// file-name part (after the last "\", "/" or ":"). Empty, so that nothing is
// fetched, when that is no plain file name or one that Windows would read as
// another name: a device, a trailing dot or blank (dropped by the system),
// or "~" and a digit (the shape of a short 8.3 alias such as "PRODUC~1.ORI");
// and when it names one of the agent's own files, or a name whose partial
// downloads (name + "." + anything) would replace one.
Text AgentDownloadName(const Text& name, const std::vector<Text>& agentFiles);

// A local or network folder: a drive path ("X:..."), a rooted one ("\..."
// or "/...") or a network path ("\\server\share..."), as opposed to a web
// address.
bool IsFolderSource(const Text& source);
// Whether the agent may fetch from a folder a publication names: only an
// agent whose own address (AgentUrl) is a folder takes a publication's
// folder; a publication that came over the web may not send the agent to
// a network share (which would receive the user's credentials) or a disk.
bool PublicationSourceAllowed(const Text& agentUrl, const Text& publicationFolder);

// Both tokens decoded, to the same value: a damaged token proves nothing.
bool SameDecodedToken(const std::optional<Text>& a, const std::optional<Text>& b);

// Whom the shut-down of "RunningProcess" would reach: nothing running, the
// product, the agent itself (its own process or its plain program), or a
// program of the system (below the Windows folder); the last two are never
// shut down. imagePath is what the found process runs (empty: unknown).
enum class ShutDownTarget { NotRunning, Program, Agent, System };
struct TShutDownFacts {
    uint32_t processId = 0;  // 0: no process runs the program
    uint32_t ownProcessId = 0;
    Text imagePath;
    std::vector<Text> agentPaths;
    Text windowsFolder;
};
ShutDownTarget ShutDownTargetOf(const TShutDownFacts& facts);

// The command line that starts a program again: its path in double quotes,
// so that a path with blanks starts that program and no other.
Text ProgramStartCommand(const Text& program);
