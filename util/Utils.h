// The Windows side of the system routines: the message-pumping wait, the
// clock, the program's own file and the system folders, screen and shell
// helpers, INI files, the registry and who and what the machine is. The
// portable text and number routines are in util/Text.h and util/Numbers.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/Dates.h"
#include "util/Handles.h"
#include "util/Text.h"

// --- time and waiting -------------------------------------------------------
// The performance counter in milliseconds, unrounded; NowMs rounds it.
double PreciseNowMs();
int64_t NowMs();
// Dispatches every waiting message of the thread's queue.
void DispatchMessages();
// Dispatches every waiting message of the thread's queue, then sleeps.
void PumpMessages(DWORD milliseconds);
// Waits the given milliseconds while dispatching the thread's messages in
// slices (slice 0: milliseconds / 10, limited to 1..25). Runs at least once.
void WaitPumping(DWORD slice, int64_t milliseconds);
// The slice WaitPumping uses for a wait.
DWORD WaitSlice(DWORD slice, int64_t milliseconds);
// The message-pumping waits of a process's flows: WaitPumping, unless a test
// hands in a wait of its own (one that runs at its own pace, say).
struct TWaits {
    using WaitFn = void (*)(DWORD slice, int64_t milliseconds);
    WaitFn wait = WaitPumping;
    void Wait(DWORD slice, int64_t milliseconds) const { wait(slice, milliseconds); }
};
// A system time's fields as the portable date routines take them.
CivilTime CivilFromSystemTime(const SYSTEMTIME& time);
// Local time now as a day count with fraction since 30 December 1899.
double LocalNow();
// The user's date and time separators of the regional settings.
char DateSeparator();
char TimeSeparator();

// --- the program's own file and folders ---------------------------------------
Text OwnExePath(bool baseName);
Text OwnFolder(bool withBackslash);
Text WindowsFolder(bool withBackslash);
Text SystemFolder(bool withBackslash);
Text TempFolder(bool withBackslash);
// Loads "shell32.dll", "USP10.dll", "MSLS31.dll" and "RICHED32.DLL" without
// error boxes; kept until the process ends. The one place that loads
// RichEdit, whose window class the message box and the inform dialog use:
// every program that shows them calls this first.
void PreloadLibraries();
// Loads a system library by its full path in the system folder, never from
// the program's folder; kept until the process ends (libraries are never
// freed, so entry points handed out stay callable). Null when it is missing
// or the name has a folder part.
HMODULE LoadSystemLibrary(const char* name);

// --- screen and shell ----------------------------------------------------------
int ScreenDpi();
int PointsToPixels(int points);
void CentreInWorkArea(int width, int height, int& left, int& top);
bool OpenDocument(const Text& file, const Text& parameters, int showMode);
// The program's one run-time binding: a library of the system folder (see
// LoadSystemLibrary), loaded when the object is made and freed when it goes,
// and its functions looked up by name as typed pointers, null when the
// library or the name is missing (a caller treats null as the function's
// failure). Tables of bound functions hold one as their first member.
class TSystemLibrary {
public:
    explicit TSystemLibrary(const char* name);
    bool loaded() const { return module_.valid(); }
    HMODULE get() const { return module_.get(); }
    template <typename Function>
    Function Bind(const char* functionName) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(Proc(functionName)));
    }

private:
    FARPROC Proc(const char* functionName) const;
    win::Module module_;
};
// One function of a library that stays loaded until the process ends.
FARPROC LoadProc(const char* library, const char* functionName);
template <typename Function>
Function BindProc(const char* library, const char* functionName) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(LoadProc(library, functionName)));
}
Text WindowTextOf(HWND window);

// --- INI files -------------------------------------------------------------------
Text ReadIniString(const Text& file, const char* section, const char* key, const Text& dflt);
int64_t ReadIniInt(const Text& file, const char* section, const char* key, int64_t dflt);
bool WriteIniString(const Text& file, const char* section, const char* key, const Text& value);
bool WriteIniInt(const Text& file, const char* section, const char* key, int64_t value);

// --- registry ----------------------------------------------------------------------
// Compile-time choice of the registry view the program reads.
constexpr bool kRegistry64BitView = false;
HKEY RegRootKey(const Text& rootName);
void SplitRegPath(const Text& path, HKEY& root, Text& subkey);
Text RegReadString(const char* path, const char* valueName, const char* dflt, bool view64 = kRegistry64BitView);

// --- machine and user -------------------------------------------------------------
bool IsWinNT();
Text CurrentVersionKey();
Text GetRegisteredOwner();
Text GetRegisteredOrganization();
Text UserNameText();
Text ComputerNameText();
Text UserDomainText();
// The system's text of the thread's last error (kept as the last error),
// and of a given error code.
Text LastErrorText();
Text SystemErrorText(DWORD code);
// The environment variable "DVX" is "759" (read once per process): the
// message box and the agent then show developers' extras.
bool IsDeveloperMachine();
