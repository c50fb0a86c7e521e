// The macro expansion without Windows: which macros a text may hold, in what
// order they are replaced and whether a folder suffix follows them, the date
// macro and the resolution of relative path parts. The values come from the
// caller (text/Common.h asks the system for them), and only for the macros
// that occur.
#pragma once

#include "util/Dates.h"
#include "util/FunctionRef.h"
#include "util/Text.h"

// The values behind the macros.
enum class MacroValue {
    LoggedUserName,
    RegisteredOwner,
    RegisteredOrganization,
    ComputerName,
    DomainName,
    InstallDir,  // the installation folders the caller hands in (TMacroFacts)
    CommonDir,
    AuxDir,
    WindowsDir,  // the folders below without trailing backslash
    SystemDir,
    System16Dir,
    OriginDir,
    StartMenuDir,
    ProgramFilesDir,
    CommonFilesDir,
    FontDir,
    OwnDir,
    TempDir,
    UserDir,
    UserAppDataDir,
    UserLocalAppDataDir,
    MyDocumentsDir,
    UserStartMenuDir,
    UserStartProgramMenuDir,
    UserDesktopDir,
    DocumentsAndSettingsDir,
    AllUsersDir,
    AllUsersAppDataDir,
    AllUsersDocumentsDir,
    AllUsersStartMenuDir,
    AllUsersStartProgramMenuDir,
    AllUsersDesktopDir,
};

// The callables are the caller's and outlive the expansion it is handed to.
struct TMacroSource {
    FunctionRef<Text(MacroValue)> value;
    // Runtime folder 1..8.
    FunctionRef<Text(int)> runTimeDir;
    // The macro value provider by value name; none: empty values.
    FunctionRef<Text(const Text&)> provider;
    // The date macro's moment and the system's forms.
    CivilTime now;
    char dateSeparator = '/';
    char timeSeparator = ':';
    Text monthName;  // full name of now's month in the system's language
};

// The longest text a replacement may make. Values are scanned by the macros
// that follow theirs, so values that hold macros could otherwise multiply the
// text without end; a replacement that would pass this leaves the macro as
// written.
constexpr size_t kMaxMacroText = size_t{1} << 20;

// Replaces every occurrence of the macro (ignoring case) by the value, with
// the suffix unless the first occurrence ends the text, is followed by a
// blank, or is followed by the delimiter of the delimited list the text is
// (a character other than "<" and letters). Replacements are not scanned
// again. Bounded by kMaxMacroText.
Text ReplaceMacro(const Text& text, const Text& macro, const Text& value, const Text& suffix);

// The first "<Date=X>" (any case, with a ">" somewhere after it) in the form
// X chooses; the text unchanged for any other X.
Text ExpandDateMacro(const Text& text, const CivilTime& now, char dateSeparator, char timeSeparator,
                     const Text& monthName);

// Every macro of the vocabulary, the folder macros only with folderMacros;
// a changed text is cleaned of doubled backslashes (a network path keeps its
// leading pair). Macros outside the vocabulary stay as written.
Text ExpandMacroText(const Text& text, const Text& suffix, bool folderMacros, const TMacroSource& source);

// Replaces the text (or each item of a "," or "|" list) that holds "\.." or
// "..\" by its full path as fullPath resolves it; anything else unchanged.
Text ResolveRelativePaths(const Text& text, FunctionRef<Text(const Text&)> fullPath);

// The origin path "/OriginExe" names on the command line (from "=" to the
// next "/" or the end, trimmed and dequoted); the own path when the switch
// is missing or empty.
Text OriginPathOf(const Text& commandLine, const Text& ownExePath);
