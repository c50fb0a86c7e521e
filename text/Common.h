// Macro expansion against this machine: the vocabulary of text/Macros.h with
// the values asked afresh from the system, the registry and the shell at each
// call, and the facts the caller hands in: the three installation folders
// the agent reads and the origin of the running program.
#pragma once

#include "text/Macros.h"
#include "util/Text.h"

// What the macros of the caller's own facts expand to.
struct TMacroFacts {
    // The folders of "<InstallDir>", "<InstallCommonDir>" and "<InstallAuxDir>".
    Text installDir;
    Text commonDir;
    Text auxDir;
    // The setup program that started this process ("/OriginExe", else the
    // own path): its folder is "<OriginDir>".
    Text origin;
};

// Expands the text; with resolveRelative, relative parts ("\..", "..\") are
// resolved against the current folder. The agent passes "\" and true, true.
Text ExpandMacros(const TMacroFacts& facts, const Text& text, const Text& suffix, bool resolveRelative,
                  bool folderMacros);

// The folder of the origin without trailing backslash; the own folder when
// the origin has none.
Text OriginFolderOf(const Text& origin);
// The 16-bit system folder: the system folder without its last "32" if that
// exists, else Windows\System if that exists, else the system folder.
Text System16Dir();
