// The system's values behind the macros.
#include "text/Common.h"

#include <windows.h>

#include <vector>

#include "text/Macros.h"
#include "text/RunTimeDir.h"
#include "text/ShellDir.h"
#include "util/Platform.h"
#include "util/Utils.h"

namespace {

// Each registry path is a single string that starts with the root key's name.
constexpr char kShellFolders[] = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kCurrentVersion[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// An empty path counts as missing and is not passed to the platform.
bool Exists(const Text& folder) { return !folder.empty() && platform::FolderExists(folder); }

// The registry value wins only if it names an existing folder. Otherwise the result is
// WindowsFolder(true) followed directly by "Fonts".
Text FontFolder() {
    const Text fonts = RegReadString(kShellFolders, "Fonts", "");
    return Exists(fonts) ? fonts : WindowsFolder(true) + "Fonts";
}

// Month 3 reads LOCALE_SMONTHNAME1 + 2, the third month's name in the user's locale. A month
// outside 1..12, or a failed lookup, gives empty text.
Text MonthName(int month) {
    char name[80] = {};
    if (month < 1 || month > 12 ||
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month - 1), name, sizeof name) == 0) {
        return Text();
    }
    return name;
}

// Every value is fetched afresh at each call; nothing is cached between calls.
Text ValueOf(const TMacroFacts& facts, MacroValue value) {
    switch (value) {
        case MacroValue::LoggedUserName: return UserNameText();
        case MacroValue::RegisteredOwner: return GetRegisteredOwner();
        case MacroValue::RegisteredOrganization: return GetRegisteredOrganization();
        case MacroValue::ComputerName: return ComputerNameText();
        case MacroValue::DomainName: return UserDomainText();
        case MacroValue::InstallDir: return facts.installDir;
        case MacroValue::CommonDir: return facts.commonDir;
        case MacroValue::AuxDir: return facts.auxDir;
        case MacroValue::WindowsDir: return WindowsFolder(false);
        case MacroValue::SystemDir: return SystemFolder(false);
        case MacroValue::System16Dir: return System16Dir();
        case MacroValue::OriginDir: return OriginFolderOf(facts.origin);
        case MacroValue::StartMenuDir: return RegReadString(kShellFolders, "Start Menu", "");
        case MacroValue::ProgramFilesDir: return RegReadString(kCurrentVersion, "ProgramFilesDir", "");
        case MacroValue::CommonFilesDir: return RegReadString(kCurrentVersion, "CommonFilesDir", "");
        case MacroValue::FontDir: return FontFolder();
        case MacroValue::OwnDir: return OwnFolder(false);
        case MacroValue::TempDir: return TempFolder(false);
        case MacroValue::UserDir: return UserDir(false);
        case MacroValue::UserAppDataDir: return UserAppDataDir(false);
        case MacroValue::UserLocalAppDataDir: return UserLocalAppDataDir(false);
        case MacroValue::MyDocumentsDir: return MyDocumentsDir(false);
        case MacroValue::UserStartMenuDir: return UserStartMenuDir(false);
        case MacroValue::UserStartProgramMenuDir: return UserStartProgramMenuDir(false);
        case MacroValue::UserDesktopDir: return UserDesktopDir(false);
        case MacroValue::DocumentsAndSettingsDir: return DocumentsAndSettingsDir(false);
        case MacroValue::AllUsersDir: return AllUsersDir(false);
        case MacroValue::AllUsersAppDataDir: return AllUsersAppDataDir(false);
        case MacroValue::AllUsersDocumentsDir: return AllUsersDocumentsDir(false);
        case MacroValue::AllUsersStartMenuDir: return AllUsersStartMenuDir(false);
        case MacroValue::AllUsersStartProgramMenuDir: return AllUsersStartProgramMenuDir(false);
        case MacroValue::AllUsersDesktopDir: return AllUsersDesktopDir(false);
    }
    // Reached only for a MacroValue that the switch does not list.
    return Text();
}

// The platform's full path of a relative one; the path itself when it
// cannot be resolved.
Text FullPath(const Text& path) {
    char buffer[MAX_PATH + 1] = {};
    // If the buffer is too small, GetFullPathNameA returns the size it needs, terminator included.
    // That size is at least sizeof buffer, so a too-long result, like a failure returning 0, falls
    // back to the input.
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return length == 0 || length >= sizeof buffer ? path : Text(buffer, length);
}

}  // namespace

// The source's callables refer to this call's locals; that is valid because ExpandMacroText
// returns before they go out of scope. The clock is read once, so every date form uses the same
// moment. No provider is set, so the provider macros expand to empty text.
Text ExpandMacros(const TMacroFacts& facts, const Text& text, const Text& suffix, bool resolveRelative,
                  bool folderMacros) {
    const auto value = [&facts](MacroValue macro) { return ValueOf(facts, macro); };
    TMacroSource source;
    source.value = value;
    source.runTimeDir = RunTimeFolder;
    source.now = CivilFromDateTime(LocalNow());
    source.dateSeparator = DateSeparator();
    source.timeSeparator = TimeSeparator();
    source.monthName = MonthName(source.now.month);
    const Text expanded = ExpandMacroText(text, suffix, folderMacros, source);
    // Resolution runs after expansion, so relative parts that macro values bring in are resolved
    // as well.
    return resolveRelative ? ResolveRelativePaths(expanded, FullPath) : expanded;
}

Text OriginFolderOf(const Text& origin) {
    // A bare file name has no folder part, so the own folder is used instead.
    const Text parent = SetBackslash(FolderPart(origin), false);
    return parent.empty() ? OwnFolder(false) : parent;
}

Text System16Dir() {
    const Text system = SystemFolder(false);
    // LastPos gives a 1-based position, 0 when absent. For "C:\Windows\System32", at points at the
    // '3'. substr(0, at-1) keeps "C:\Windows\System", and substr(at+1) starts after the '2',
    // giving "C:\Windows\System".
    const size_t at = LastPos("32", system);
    const Text without32 = at == 0 ? system : system.substr(0, at - 1) + system.substr(at + 1);
    // The shortened folder is used only if it exists; otherwise the Windows\System folder is tried
    // next.
    if (at != 0 && Exists(without32)) return without32;
    const Text windowsSystem = WindowsFolder(true) + "System";
    return Exists(windowsSystem) ? windowsSystem : system;
}
