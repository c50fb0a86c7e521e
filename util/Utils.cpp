// The Windows side of the system routines: the message-pumping wait and the
// clock, the program's own file and the system folders, screen and shell
// helpers, INI files, the registry and who and what the machine is. Every
// routine is forgiving: a failure gives an empty text, a default or false,
// never an exception.
#include "util/Utils.h"

#include <shellapi.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "util/Dates.h"
#include "util/Handles.h"
#include "util/Numbers.h"

namespace {

constexpr DWORD kFolderBuffer = 261;
constexpr DWORD kIniBuffer = 10241;
constexpr DWORD kRegBuffer = 10241;
constexpr int kWindowTextBuffer = 1024;
constexpr DWORD kNameBuffer = 256;

// Text of at most size characters, ending at the first zero: never relies on
// the platform's terminator.
Text BoundedText(const char* data, size_t size) { return Text(data, strnlen(data, size)); }

// A folder the platform wrote into a buffer of kFolderBuffer characters;
// empty when the call failed or the folder did not fit.
Text FolderResult(const char* buffer, DWORD length, bool withBackslash) {
    if (length == 0 || length >= kFolderBuffer) return Text();
    return SetBackslash(Text(buffer, length), withBackslash);
}

char LocaleSeparator(LCTYPE type, char fallback) {
    char buffer[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) == 0 || buffer[0] == 0)
        return fallback;
    return buffer[0];
}

// A library's file in the system folder. A name with a folder part is not
// a system library's name and gives an empty path.
Text SystemLibraryPath(const Text& name) {
    if (name.empty() || name.find_first_of("\\/:") != Text::npos) return Text();
    const Text folder = SystemFolder(true);
    return folder.empty() ? Text() : folder + name;
}

void DispatchQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The registry value's data as the program reads it (see RegReadString).
Text RegDataText(DWORD type, const char* data, DWORD size) {
    if (type == REG_DWORD && size == 4) {
        uint32_t number = 0;
        std::memcpy(&number, data, sizeof number);
        return IntText(number);
    }
    if (type == REG_MULTI_SZ && size > 2) {
        while (size > 0 && data[size - 1] == 0) --size;
        Text joined;
        for (DWORD i = 0; i < size; ++i) {
            if (data[i] == 0) {
                joined += "<0>";
            } else {
                joined += data[i];
            }
        }
        return joined;
    }
    return BoundedText(data, size);
}

}  // namespace

// --- time and waiting -------------------------------------------------------

double PreciseNowMs() {
    static const double msPerTick = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart > 0 ? 1000.0 / static_cast<double>(frequency.QuadPart) : 0.0;
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * msPerTick;
}

int64_t NowMs() { return llround(PreciseNowMs()); }

void DispatchMessages() { DispatchQueue(); }

void PumpMessages(DWORD milliseconds) {
    DispatchQueue();
    Sleep(milliseconds);
}

DWORD WaitSlice(DWORD slice, int64_t milliseconds) {
    if (slice != 0) return slice;
    return static_cast<DWORD>(Clamp64(milliseconds / 10, 1, 25));
}

// Windows sleeps in whole timer ticks, 15.6 ms by default: a 1 ms slice
// would last a tick and a download's 2 ms waits eight times their time. The
// slices therefore sleep on a high-resolution waitable timer; where the
// system has none (before Windows 10 1803), on a plain one with the timer
// resolution raised for the wait. winmm.dll is bound by name (it is not one
// of the system's known DLLs).
namespace {

class TimerResolution {
public:
    explicit TimerResolution(bool wanted) {
        if (!wanted) return;
        static const Period begin = BindProc<Period>("winmm.dll", "timeBeginPeriod");
        static const Period end = BindProc<Period>("winmm.dll", "timeEndPeriod");
        if (begin != nullptr && end != nullptr && begin(1) == 0) end_ = end;
    }
    ~TimerResolution() {
        if (end_ != nullptr) end_(1);
    }
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

private:
    using Period = UINT(WINAPI*)(UINT);
    Period end_ = nullptr;
};

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803), newer than the
// toolchain's headers.
constexpr DWORD kHighResolutionTimer = 0x00000002;

struct SliceTimer {
    win::KernelHandle handle;
    bool highResolution = false;
};

// Made on first use, kept for the process (the program waits on one thread).
const SliceTimer& TheSliceTimer() {
    static const SliceTimer timer = [] {
        SliceTimer made;
        made.handle.reset(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer,
                                                 TIMER_ALL_ACCESS));
        made.highResolution = made.handle.valid();
        if (!made.handle.valid()) made.handle.reset(CreateWaitableTimerW(nullptr, TRUE, nullptr));
        return made;
    }();
    return timer;
}

// The last part of a wait that is spent dispatching rather than asleep:
// timers wake up to a millisecond late (Wine rounds them up to whole
// milliseconds), which would make a download's 2 ms wait before every block
// last half as long again.
constexpr double kAwakeMs = 1.0;

// Sleeps on the timer for the milliseconds or until a message arrives,
// whichever comes first: a message is dispatched at once, not after a slice.
// Without a timer, sleeps one slice.
void SleepForMessages(const SliceTimer& timer, double milliseconds, DWORD slice) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(milliseconds * 10000);  // relative, in 100 ns
    HANDLE handle = timer.handle.get();
    if (!timer.handle.valid() || !SetWaitableTimer(handle, &due, 0, nullptr, nullptr, FALSE)) {
        Sleep(slice);
        return;
    }
    MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
    CancelWaitableTimer(handle);
}

}  // namespace

void WaitPumping(DWORD slice, int64_t milliseconds) {
    const DWORD step = WaitSlice(slice, milliseconds);
    const SliceTimer& timer = TheSliceTimer();
    constexpr DWORD kDefaultTickMs = 16;
    TimerResolution resolution(!timer.highResolution && step < kDefaultTickMs);
    const double deadline = PreciseNowMs() + static_cast<double>(milliseconds);
    do {
        DispatchQueue();
        const double left = deadline - PreciseNowMs();
        if (left > kAwakeMs) SleepForMessages(timer, left - kAwakeMs, step);
    } while (PreciseNowMs() < deadline);
}

CivilTime CivilFromSystemTime(const SYSTEMTIME& time) {
    CivilTime civil;
    civil.year = time.wYear;
    civil.month = time.wMonth;
    civil.day = time.wDay;
    civil.hour = time.wHour;
    civil.minute = time.wMinute;
    civil.second = time.wSecond;
    civil.millisecond = time.wMilliseconds;
    return civil;
}

double LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return DateTimeFromCivil(CivilFromSystemTime(now));
}

char DateSeparator() { return LocaleSeparator(LOCALE_SDATE, '/'); }

char TimeSeparator() { return LocaleSeparator(LOCALE_STIME, ':'); }

// --- the program's own file and folders ---------------------------------------

Text OwnExePath(bool baseName) {
    char buffer[kFolderBuffer];
    DWORD length = GetModuleFileNameA(nullptr, buffer, kFolderBuffer);
    // A path that filled the buffer was cut short.
    if (length == 0 || length >= kFolderBuffer) return Text();
    Text path(buffer, length);
    return baseName ? FileBaseName(path, false) : path;
}

Text OwnFolder(bool withBackslash) {
    Text folder = FolderPart(OwnExePath(false));
    return folder.empty() ? Text() : SetBackslash(folder, withBackslash);
}

Text WindowsFolder(bool withBackslash) {
    char buffer[kFolderBuffer];
    return FolderResult(buffer, GetWindowsDirectoryA(buffer, kFolderBuffer), withBackslash);
}

Text SystemFolder(bool withBackslash) {
    char buffer[kFolderBuffer];
    return FolderResult(buffer, GetSystemDirectoryA(buffer, kFolderBuffer), withBackslash);
}

Text TempFolder(bool withBackslash) {
    char buffer[kFolderBuffer];
    return FolderResult(buffer, GetTempPathA(kFolderBuffer, buffer), withBackslash);
}

void PreloadLibraries() {
    static const char* const kNames[] = {"shell32.dll", "USP10.dll", "MSLS31.dll", "RICHED32.DLL"};
    for (const char* name : kNames) {
        // A missing library is skipped without the system's error box.
        UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        LoadSystemLibrary(name);
        SetErrorMode(previousMode);
    }
}

// By full path, whatever the search order: a planted copy beside the program
// is never taken. The altered search makes the library's own dependencies
// come from its folder too, where the default search is not yet restricted.
HMODULE LoadSystemLibrary(const char* name) {
    const Text path = SystemLibraryPath(name);
    if (path.empty()) return nullptr;
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return reinterpret_cast<UINT_PTR>(module) <= 32 ? nullptr : module;
}

// --- screen and shell ----------------------------------------------------------

int ScreenDpi() {
    static const int dpi = [] {
        const win::WindowDC screen(nullptr);
        return GetDeviceCaps(screen.get(), LOGPIXELSY);
    }();
    return dpi;
}

int PointsToPixels(int points) { return MulDiv(points, ScreenDpi(), 72); }

void CentreInWorkArea(int width, int height, int& left, int& top) {
    RECT area{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    left = area.left + (area.right - area.left - width) / 2;
    top = area.top + (area.bottom - area.top - height) / 2;
}

bool OpenDocument(const Text& file, const Text& parameters, int showMode) {
    HINSTANCE result = ShellExecuteA(GetDesktopWindow(), nullptr, file.c_str(),
                                     parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                                     showMode);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

FARPROC LoadProc(const char* library, const char* functionName) {
    HMODULE module = LoadSystemLibrary(library);
    return module == nullptr ? nullptr : GetProcAddress(module, functionName);
}

TSystemLibrary::TSystemLibrary(const char* name) : module_(LoadSystemLibrary(name)) {}

FARPROC TSystemLibrary::Proc(const char* functionName) const {
    return module_.valid() ? GetProcAddress(module_.get(), functionName) : nullptr;
}

Text WindowTextOf(HWND window) {
    if (window == nullptr) return Text();
    char buffer[kWindowTextBuffer];
    int length = GetWindowTextA(window, buffer, kWindowTextBuffer);
    return length > 0 ? BoundedText(buffer, static_cast<size_t>(length)) : Text();
}

// --- INI files -------------------------------------------------------------------

Text ReadIniString(const Text& file, const char* section, const char* key, const Text& dflt) {
    if (*section == '\0') return dflt;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kIniBuffer]);
    if (buffer == nullptr) return dflt;
    const DWORD length = GetPrivateProfileStringA(section, key, dflt.c_str(), buffer.get(),
                                                  kIniBuffer, file.c_str());
    // An empty value reads like a missing key: the default.
    return length > 0 ? BoundedText(buffer.get(), length) : dflt;
}

int64_t ReadIniInt(const Text& file, const char* section, const char* key, int64_t dflt) {
    return ParseInt64Or(ReadIniString(file, section, key, IntText(dflt)), dflt);
}

bool WriteIniString(const Text& file, const char* section, const char* key, const Text& value) {
    return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != 0;
}

bool WriteIniInt(const Text& file, const char* section, const char* key, int64_t value) {
    return WriteIniString(file, section, key, IntText(value));
}

// --- registry ----------------------------------------------------------------------

HKEY RegRootKey(const Text& rootName) {
    static const struct {
        const char* longName;
        const char* shortName;
        HKEY root;
    } kRoots[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", "HKU", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
    };
    for (const auto& entry : kRoots) {
        if (SameText(rootName, entry.longName) || SameText(rootName, entry.shortName)) return entry.root;
    }
    return HKEY_CURRENT_USER;
}

void SplitRegPath(const Text& path, HKEY& root, Text& subkey) {
    Text trimmed = Trim(path);
    size_t backslash = trimmed.find('\\');
    if (!StartsWith("HK", trimmed, true)) {
        root = HKEY_CURRENT_USER;
        subkey = trimmed;
    } else if (backslash == Text::npos) {
        root = RegRootKey(trimmed);
        subkey.clear();
    } else {
        root = RegRootKey(trimmed.substr(0, backslash));
        subkey = trimmed.substr(backslash + 1);
    }
}

Text RegReadString(const char* path, const char* valueName, const char* dflt, bool view64) {
    HKEY root = HKEY_CURRENT_USER;
    Text subkey;
    SplitRegPath(path, root, subkey);
    HKEY opened = nullptr;
    REGSAM access = KEY_READ | (view64 ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExA(root, subkey.c_str(), 0, access, &opened) != ERROR_SUCCESS) return dflt;
    win::RegKey key(opened);
    char data[kRegBuffer];
    DWORD type = REG_NONE;
    DWORD size = kRegBuffer;
    // A value larger than the buffer fails here and gives the default.
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(data),
                         &size) != ERROR_SUCCESS)
        return dflt;
    return RegDataText(type, data, size < kRegBuffer ? size : kRegBuffer);
}

// --- machine and user -------------------------------------------------------------

bool IsWinNT() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

Text CurrentVersionKey() {
    return Text("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\") + (IsWinNT() ? "Windows NT" : "Windows") +
           "\\CurrentVersion";
}

Text GetRegisteredOwner() {
    return Trim(RegReadString(CurrentVersionKey().c_str(), "RegisteredOwner", UserNameText().c_str()));
}

Text GetRegisteredOrganization() {
    return Trim(RegReadString(CurrentVersionKey().c_str(), "RegisteredOrganization", ""));
}

Text UserNameText() {
    char buffer[kNameBuffer];
    DWORD size = kNameBuffer;
    if (!GetUserNameA(buffer, &size)) return Text();
    return Trim(BoundedText(buffer, kNameBuffer));
}

Text ComputerNameText() {
    char buffer[kNameBuffer];
    DWORD size = kNameBuffer;
    if (!GetComputerNameA(buffer, &size)) return Text();
    return Trim(BoundedText(buffer, kNameBuffer));
}

Text UserDomainText() {
    Text user = UserNameText();
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use;
    // The first lookup only tells the sizes.
    LookupAccountNameA(nullptr, user.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0 || domainSize == 0) return Text();
    std::vector<BYTE> sid(sidSize);
    std::vector<char> domain(domainSize);
    if (!LookupAccountNameA(nullptr, user.c_str(), sid.data(), &sidSize, domain.data(), &domainSize,
                            &use))
        return Text();
    return BoundedText(domain.data(), domain.size());
}

Text LastErrorText() {
    const DWORD code = GetLastError();
    Text text = SystemErrorText(code);
    // The caller may still want the code after asking for its text.
    SetLastError(code);
    return text;
}

Text SystemErrorText(DWORD code) {
    static const char kFallback[] = "Error Reading \"SysUtils.SysErrorMessage(GetLastError)\"";
    char buffer[1024];
    DWORD length = 0;
    if (code < 0x80000000u) {
        length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                0, buffer, sizeof buffer, nullptr);
    }
    if (length == 0) return kFallback;
    // The system's texts end in a line break, which would break the lines
    // they are put into.
    return TrimRight(BoundedText(buffer, length));
}

bool IsDeveloperMachine() {
    static const bool developer = [] {
        char value[8] = {};
        DWORD length = GetEnvironmentVariableA("DVX", value, sizeof value);
        return length < sizeof value && BoundedText(value, length) == "759";
    }();
    return developer;
}
