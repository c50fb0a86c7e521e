// Shell folder lookups with their fallbacks.
#include "text/ShellDir.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "util/Platform.h"
#include "util/Utils.h"

namespace {

// Both shell lookups fill a zeroed buffer of this size and read at most one byte less of it, so
// the text always ends inside the buffer even when the shell writes no terminator.
constexpr DWORD kShellBuffer = 1025;
constexpr int kPersonalCreate = 0x8005;       // CSIDL_PERSONAL | CSIDL_FLAG_CREATE
constexpr int kCommonAppDataCreate = 0x8023;  // CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE
constexpr int kLocalAppDataCreate = 0x801C;   // CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE
constexpr int kAppDataCreate = 0x801A;        // CSIDL_APPDATA | CSIDL_FLAG_CREATE
constexpr int kCommonDocumentsCreate = 0x802E;
// The flagless numbers go to GetSpecialFolder, which passes FALSE as its last argument, so these
// folders are looked up but not made.
constexpr int kStartMenu = 11;
constexpr int kCommonStartMenu = 22;
constexpr int kPrograms = 2;
constexpr int kCommonPrograms = 23;
constexpr int kDesktopDirectory = 16;
constexpr int kCommonDesktopDirectory = 25;
constexpr int kStartUp = 7;
constexpr int kCommonStartUp = 24;

// Empty text counts as missing without asking the file system, so a failed shell lookup, which
// gives empty text, always moves FirstExisting on to its next candidate.
bool Exists(const Text& folder) { return !folder.empty() && platform::FolderExists(folder); }

// The first value that is an existing folder; the last whether it exists or
// not. Later candidates are asked only when needed.
Text FirstExisting(const Text& first, std::initializer_list<Text (*)()> fallbacks) {
    // Each candidate is checked before the next one is asked. With one fallback, first is kept
    // when it exists; otherwise the fallback is returned unchecked.
    Text folder = first;
    for (const auto& fallback : fallbacks) {
        if (Exists(folder)) break;
        folder = fallback();
    }
    return folder;
}

// Goes one level up only from an existing folder; a missing or empty one comes back unchanged, so
// FirstExisting still rejects it.
Text ParentIfExists(const Text& folder) { return Exists(folder) ? ParentFolder(folder) : folder; }

// Windows\Profiles\<registered owner>, or the Windows folder.
Text OldStyleProfileFolder() {
    const Text profile = WindowsFolder(true) + "Profiles\\" + GetRegisteredOwner();
    return Exists(profile) ? profile : WindowsFolder(false);
}

// One backslash separates folder and name whether or not folder already ends in one.
Text Under(const Text& folder, const char* name) { return SetBackslash(folder, true) + name; }

// Every public lookup ends here, so the caller's addBackslash decides the ending even for
// fallbacks built with a backslash.
Text Final(const Text& folder, bool addBackslash) { return SetBackslash(folder, addBackslash); }

}  // namespace

Text GetSpecialFolder(int folderId) {
    using Fn = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
    const auto get = BindProc<Fn>("shell32.dll", "SHGetSpecialFolderPathA");
    char buffer[kShellBuffer] = {};
    // A missing export and a FALSE return both give empty text.
    if (get == nullptr || !get(nullptr, buffer, folderId, FALSE)) return Text();
    // strnlen stops at the first NUL or after 1024 characters.
    return Text(buffer, strnlen(buffer, sizeof buffer - 1));
}

Text GetFolderPath(int folderId) {
    using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    const auto get = BindProc<Fn>("SHFolder.dll", "SHGetFolderPathA");
    char buffer[kShellBuffer] = {};
    // Any HRESULT other than 0 (S_OK) counts as failure, S_FALSE included.
    if (get == nullptr || get(nullptr, folderId, nullptr, 0, buffer) != 0) return Text();
    return Text(buffer, strnlen(buffer, sizeof buffer - 1));
}

// The trailing backslash is removed first, so a path ending in one still loses its last component.
Text ParentFolder(const Text& path) { return SetBackslash(FolderPart(RemoveBackslash(path)), false); }

// Two levels up from My Documents. With C:\Users\Ann\Documents existing, the first step gives
// C:\Users\Ann and the second gives C:\Users. The second step runs only because Documents exists.
// When Documents is missing, folder stays that missing path and the old-style profile is taken.
Text DocumentsAndSettingsDir(bool addBackslash) {
    const Text documents = GetFolderPath(kPersonalCreate);
    Text folder = ParentIfExists(documents);
    if (Exists(documents)) folder = ParentIfExists(folder);
    return Final(FirstExisting(folder, {OldStyleProfileFolder}), addBackslash);
}

// One level up from My Documents: C:\Users\Ann\Documents gives C:\Users\Ann.
Text UserDir(bool addBackslash) {
    return Final(FirstExisting(ParentIfExists(GetFolderPath(kPersonalCreate)), {OldStyleProfileFolder}), addBackslash);
}

// The parent of the common application data folder. Otherwise the Windows folder is used, whose
// ending Final then sets.
Text AllUsersDir(bool addBackslash) {
    return Final(FirstExisting(ParentIfExists(GetFolderPath(kCommonAppDataCreate)), {[] { return WindowsFolder(false); }}),
                 addBackslash);
}

Text UserLocalAppDataDir(bool addBackslash) {
    return Final(FirstExisting(GetFolderPath(kLocalAppDataCreate),
                               {[] { return Under(OldStyleProfileFolder(), "Application Data"); }}),
                 addBackslash);
}

Text UserAppDataDir(bool addBackslash) {
    return Final(FirstExisting(GetFolderPath(kAppDataCreate),
                               {[] { return Under(OldStyleProfileFolder(), "Application Data"); }}),
                 addBackslash);
}

// WindowsFolder(true) ends in a backslash, so the name follows it directly.
Text AllUsersAppDataDir(bool addBackslash) {
    return Final(FirstExisting(GetFolderPath(kCommonAppDataCreate),
                               {[] { return WindowsFolder(true) + "Application Data"; }}),
                 addBackslash);
}

Text MyDocumentsDir(bool addBackslash) {
    return Final(FirstExisting(GetFolderPath(kPersonalCreate),
                               {[] { return Under(OldStyleProfileFolder(), "My Documents"); }}),
                 addBackslash);
}

Text AllUsersDocumentsDir(bool addBackslash) {
    return Final(FirstExisting(GetFolderPath(kCommonDocumentsCreate), {[] { return WindowsFolder(true) + "Documents"; }}),
                 addBackslash);
}

Text UserStartMenuDir(bool addBackslash) {
    // The user's Start Menu under the profile is tried before the all-users one. The all-users one
    // is returned even when it is missing.
    return Final(FirstExisting(GetSpecialFolder(kStartMenu), {[] { return UserDir(true) + "Start Menu"; },
                                                              [] { return AllUsersDir(true) + "Start Menu"; }}),
                 addBackslash);
}

Text AllUsersStartMenuDir(bool addBackslash) {
    return Final(FirstExisting(GetSpecialFolder(kCommonStartMenu), {[] { return AllUsersDir(true) + "Start Menu"; }}),
                 addBackslash);
}

Text UserStartProgramMenuDir(bool addBackslash) {
    return Final(FirstExisting(GetSpecialFolder(kPrograms),
                               {[] { return UserDir(true) + "Start Menu\\Programs"; },
                                [] { return AllUsersDir(true) + "Start Menu\\Programs"; }}),
                 addBackslash);
}

Text AllUsersStartProgramMenuDir(bool addBackslash) {
    return Final(FirstExisting(GetSpecialFolder(kCommonPrograms),
                               {[] { return AllUsersDir(true) + "Start Menu\\Programs"; }}),
                 addBackslash);
}

Text UserDesktopDir(bool addBackslash) {
    return Final(FirstExisting(GetSpecialFolder(kDesktopDirectory), {[] { return UserDir(true) + "Desktop"; },
                                                                     [] { return AllUsersDir(true) + "Desktop"; }}),
                 addBackslash);
}

Text AllUsersDesktopDir(bool addBackslash) {
    return Final(FirstExisting(GetSpecialFolder(kCommonDesktopDirectory), {[] { return AllUsersDir(true) + "Desktop"; }}),
                 addBackslash);
}

Text UserStartUpDir(bool addBackslash) {
    // The fallback runs UserStartProgramMenuDir with its own fallbacks, so it may reach UserDir
    // and AllUsersDir.
    return Final(FirstExisting(GetSpecialFolder(kStartUp), {[] { return UserStartProgramMenuDir(true) + "Startup"; }}),
                 addBackslash);
}

Text AllUsersStartUpDir(bool addBackslash) {
    return Final(FirstExisting(GetSpecialFolder(kCommonStartUp),
                               {[] { return AllUsersStartProgramMenuDir(true) + "Startup"; }}),
                 addBackslash);
}
