// The portable rules of the update and inform cycles.
#include "stub/AgentCycles.h"

#include "package/PackFormat.h"

// Only these exact texts are matched, compared with ==; any other text, the empty one included,
// means WaitOnly.
ShutDownMethod ShutDownMethodOf(const Text& text) {
    if (text == "Issue a Message Box") return ShutDownMethod::IssueMessageBox;
    if (text == "Using WM_CLOSE") return ShutDownMethod::Close;
    if (text == "Using WM_QUIT") return ShutDownMethod::Quit;
    if (text == "Using Terminate Process") return ShutDownMethod::Terminate;
    if (text == "Don't Shut Down") return ShutDownMethod::DontShutDown;
    return ShutDownMethod::WaitOnly;
}

// With a request and no active manual mode, force picks the notice: request true, force false,
// manual inactive gives Question.
Confirmation ConfirmationOf(bool request, bool force, ManualMode manualMode) {
    if (!request || manualMode == ManualMode::Active) return Confirmation::None;
    return force ? Confirmation::Notice : Confirmation::Question;
}

namespace {

// A name the system would store under another name, or that may stand for
// another file: a trailing dot or blank is dropped, and "~" with a digit is
// how short aliases are formed.
bool IsAliasedName(const Text& name) {
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return true;
    // Every tilde is checked: "SETUP~1.EXE" is aliased, "a~b" is not, and a tilde at the end is
    // skipped by the size bound.
    for (size_t tilde = name.find('~'); tilde != Text::npos; tilde = name.find('~', tilde + 1)) {
        if (tilde + 1 < name.size() && name[tilde + 1] >= '0' && name[tilde + 1] <= '9') return true;
    }
    return false;
}

}  // namespace

// The result is empty when the name must not be downloaded; callers get the bare file part
// otherwise.
Text AgentDownloadName(const Text& name, const std::vector<Text>& agentFiles) {
    const Text plain = FileNamePart(name);
    if (!pack::IsFlatPieceName(plain) || plain.find_first_of("?\"<>") != Text::npos || IsAliasedName(plain))
        return Text();
    // A name equal to one of the agent's own files, or one that with a dot added begins such a
    // file, is refused.
    for (const Text& own : agentFiles) {
        if (SameText(plain, own) || StartsWith(plain + ".", own, true)) return Text();
    }
    return plain;
}

bool IsFolderSource(const Text& source) {
    const Text path = Trim(source);
    // "c:" with any letter counts as a drive; a leading slash or backslash covers rooted and
    // network paths, after trimming.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool PublicationSourceAllowed(const Text& agentUrl, const Text& publicationFolder) {
    // A publication folder on disk needs an agent source on disk too; other publication sources
    // are always allowed.
    return !IsFolderSource(publicationFolder) || IsFolderSource(agentUrl);
}

// Two absent tokens do not count as the same.
bool SameDecodedToken(const std::optional<Text>& a, const std::optional<Text>& b) { return a && b && *a == *b; }

ShutDownTarget ShutDownTargetOf(const TShutDownFacts& f) {
    if (f.processId == 0) return ShutDownTarget::NotRunning;
    if (f.processId == f.ownProcessId) return ShutDownTarget::Agent;
    for (const Text& agent : f.agentPaths) {
        if (!agent.empty() && SameTextTrim(f.imagePath, agent)) return ShutDownTarget::Agent;
    }
    // The folder is taken with its trailing backslash, so "C:\Windows" does not claim
    // "C:\WindowsApps\x.exe"; a result of one character or none would prefix too much and is
    // skipped.
    const Text windows = SetBackslash(f.windowsFolder, true);
    if (windows.size() > 1 && StartsWith(windows, f.imagePath, true)) return ShutDownTarget::System;
    return ShutDownTarget::Program;
}

// Outer quotes are removed and exactly one pair put back, so a path with blanks stays one
// argument.
Text ProgramStartCommand(const Text& program) { return "\"" + TrimDequote(program, true) + "\""; }
