// Macro expansion against this machine: the vocabulary of text/Macros.h with
// the values asked afresh from the system, the registry and the shell at each
// call, the three installation folders the agent sets, and the origin of the
// running program.
#pragma once

#include "text/Macros.h"
#include "util/Text.h"

// Expands the text; with resolveRelative, relative parts ("\..", "..\") are
// resolved against the current folder. The agent passes "\" and true, true.
Text ExpandMacros(const Text& text, const Text& suffix, bool resolveRelative, bool folderMacros);
// The folders of "<InstallDir>", "<InstallCommonDir>" and "<InstallAuxDir>"
// (empty until set).
void SetInstallDirs(const Text& installDir, const Text& commonDir, const Text& auxDir);

// The setup program that started this process ("/OriginExe", else the own
// path) and its folder without trailing backslash; read once per process.
Text OriginPath();
Text OriginFolder();
// The 16-bit system folder: the system folder without its last "32" if that
// exists, else Windows\System if that exists, else the system folder.
Text System16Dir();
