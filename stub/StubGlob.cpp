// Process-wide state: the own package, the agent flag, the exit code, the
// command line and the run-mode tests, the stub window's registered parts
// with the progress object and the status fonts, the download abort flag,
// the temporary folders, and the agent's files, state, test mode and client.
#include "stub/StubGlob.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "stub/RunMode.h"
#include "stub/Switches.h"
#include "ui/BoxMarkup.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Dates.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

constexpr char kTestModeKey[] = "HKEY_CURRENT_USER\\Software\\Halvorn\\Vesko\\AutoUpdate";
constexpr char kAgentTextSection[] = "AutoUpdate";

std::unique_ptr<TGFileInfo> g_ownPackage;
bool g_isAutoUpdateProg = false;
int g_exitCode = 0;
StubWindowParts g_stubWindow;
// Fonts given to status controls; a control's new font replaces its old.
std::vector<std::pair<HWND, win::GdiObject>> g_statusFonts;
Text g_workFolder;  // empty until first made
// The alternative temporary base and folder, computed once per process.
Text g_altTempBase;
Text g_altTempFolder;

Text g_agentFolder;  // empty: the executable's folder
TAgentCounters g_agentCounters;
TFlagOverrides g_flagOverrides;
bool g_testMode = false;
Text g_testModeFolder;
uint32_t g_lastTestModeRead = 0;
HWND g_clientWindow = nullptr;
UINT g_clientMessage = 0;

Text OwnFileName() { return FileNamePart(OwnExePath(false)); }

// The version functions are bound at run time: "version.dll" is not among
// the system's known libraries, so a static import would be looked for
// beside the program first.
struct VersionFunctions {
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

    SizeFn size = BindProc<SizeFn>("version.dll", "GetFileVersionInfoSizeA");
    InfoFn info = BindProc<InfoFn>("version.dll", "GetFileVersionInfoA");
    QueryFn query = BindProc<QueryFn>("version.dll", "VerQueryValueA");

    bool complete() const { return size && info && query; }
};

const VersionFunctions& Version() {
    static const VersionFunctions functions;
    return functions;
}

// The low 16 bits of the file's last-write time as a local DOS date-time.
unsigned DosTimeWordOf(const Text& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    WORD date = 0;
    WORD time = 0;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return time;
}

Text Letter(char c) { return Text(1, c); }

bool IsFixedDrive(char letter) { return GetDriveTypeA((Letter(letter) + ":\\").c_str()) == DRIVE_FIXED; }

// Free space on a drive, measured by a probe folder that is written to and
// removed again; 0 when the drive cannot take it.
double ProbeFreeSpace(char letter) {
    Text probe = Letter(letter) + ":\\TEMP";
    if (platform::FolderExists(probe)) probe += "\\TEMP" + RandomText(10000, 100000);
    CreateDirectoryA(probe.c_str(), nullptr);
    double free = 0;
    if (WriteTextToFile(probe + "\\~aa.tmp", "aa", 0, false) && platform::FileExists(probe + "\\~aa.tmp")) {
        free = DiskFreeBytes(probe);
    }
    DeleteTree(probe, false);
    return free;
}

Text AgentFilePath(AgentFile file) { return file == AgentFile::Original ? OriginalFilePath() : InfoFilePath(); }

// A missing file counts: its keys read as defaults and a write creates it.
bool WithinIniBound(const Text& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return true;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size <= kMaxAgentIniFile;
}

// The raw text of a key; empty when the file may not be read.
Text ReadAgentRaw(AgentFile file, const char* section, const Text& name) {
    const Text path = AgentFilePath(file);
    return WithinIniBound(path) ? ReadIniString(path, section, name, Text()) : Text();
}

void WriteOriginalSetup(const Text& key, const Text& value) {
    const Text path = OriginalFilePath();
    if (WithinIniBound(path)) WriteIniString(path, agentkey::kOriginalSetup, key, value);
}

void WriteClockSeconds(const Text& key, int64_t clockSeconds) {
    WriteOriginalSetup(key, IntText(clockSeconds));
    WriteOriginalSetup("__" + key, CompanionText(clockSeconds, TimeSeparator()));
}

}  // namespace

const TGFileInfo& OwnPackage() {
    static const TGFileInfo empty{Text()};
    return g_ownPackage ? *g_ownPackage : empty;
}

void SetOwnPackage(std::unique_ptr<TGFileInfo> package) { g_ownPackage = std::move(package); }

bool ThisIs_AutoUpdateProg() { return g_isAutoUpdateProg; }

void SetAutoUpdateProg(bool isAgent) { g_isAutoUpdateProg = isAgent; }

int StubExitCode() { return g_exitCode; }

void SetStubExitCode(int code) { g_exitCode = code; }

Text CommandTail() { return CommandTailOf(GetCommandLineA(), OwnFileName(), OwnExePath(false)); }

bool HasSwitch(const Text& name) { return HasSwitchIn(CommandTail(), name); }

Text GetSwitchValue(const Text& name) { return SwitchValueIn(CommandTail(), name); }

int64_t GetSwitchInt(const Text& name, int64_t dflt) { return SwitchIntIn(CommandTail(), name, dflt); }

Text FileVersionText(const Text& path) {
    const VersionFunctions& version = Version();
    if (!version.complete()) return Text();
    Text file = path.empty() ? OwnExePath(false) : path;
    DWORD ignored = 0;
    DWORD size = version.size(file.c_str(), &ignored);
    if (size == 0) return Text();
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!version.info(file.c_str(), 0, size, data.data()) ||
        !version.query(data.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) ||
        infoSize < sizeof(VS_FIXEDFILEINFO)) {
        return Text();
    }
    char text[64];
    wsprintfA(text, "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
              HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    return text;
}

bool X_ExeIsRunning() {
    return FindWindowA(TransientAgentClass(OwnPackage().AgentExeName()).c_str(), nullptr) != nullptr;
}

bool ThisIs_Plain_AutoUpdate_Exe() {
    return g_isAutoUpdateProg && IsPlainAgentName(OwnFileName(), OwnPackage().AgentExeName());
}

bool ThisIs_X_AutoUpdate_Exe() {
    return g_isAutoUpdateProg && IsTransientAgentName(OwnFileName(), OwnPackage().AgentExeName());
}

bool IsCdSetFirstStage() { return IsCdSetFirstStageFor(OwnPackage().IsCdSet(), GetSwitchInt("/SpanCdLvl=", 1)); }

bool IsCdSetSecondStage() { return IsCdSetSecondStageFor(GetSwitchInt("/SpanCdLvl=", 1)); }

void RegisterStubWindow(const StubWindowParts& parts) { g_stubWindow = parts; }

HWND StubWindow() { return g_stubWindow.window; }
HWND StatusLine() { return g_stubWindow.status; }
HWND ProgressBar() { return g_stubWindow.progress; }
HWND ActivityBar() { return g_stubWindow.activity; }

void StubWindowProgress(int mode, int reserved, int max, int position, int step, const Text& text) {
    if (g_stubWindow.progressProc != nullptr) g_stubWindow.progressProc(mode, reserved, max, position, step, text);
}

TProgBar& EnsureProgBar() {
    // Lives until the process ends: a destructor at exit would report to
    // windows that are gone.
    static TProgBar* bar = new TProgBar(StubWindowProgress);
    return *bar;
}

void SetStatusText(HWND control, const Text& text, const Text& fontName, int charset, int size) {
    if (IsRightToLeftCharset(charset)) {
        SetWindowLongA(control, GWL_EXSTYLE, WS_EX_RTLREADING);
        SetWindowLongA(control, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_RIGHT);
    } else {
        SetWindowLongA(control, GWL_EXSTYLE, 0);
        SetWindowLongA(control, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    }
    HFONT font = CreateFontA(-PointsToPixels(size), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                             static_cast<BYTE>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, fontName.c_str());
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    KeepStatusFont(control, font);
    SetWindowTextA(control, text.c_str());
}

void KeepStatusFont(HWND control, HFONT font) {
    for (auto& entry : g_statusFonts) {
        if (entry.first == control) {
            entry.second.reset(font);
            return;
        }
    }
    g_statusFonts.emplace_back(control, win::GdiObject(font));
}

Text WorkFolder() {
    if (!g_workFolder.empty()) return g_workFolder;
    Text folder = TempFolder(true) + "SETUP_" + IntText(DosTimeWordOf(OwnExePath(false)));
    // A link in its place is removed as a link (DeleteTree never follows one).
    if (platform::FolderExists(folder)) DeleteTree(folder, true);
    MakeFolderTree(folder);
    // A link that stays would lead the extraction and its deletion elsewhere.
    if (IsLinkedFolder(folder)) {
        Trace() << GetCurrentProcessId() << " WorkFolder: " << folder << " is a link; not used" << trace::endl;
        return Text();
    }
    g_workFolder = folder;
    return folder;
}

void RemoveWorkFolder() {
    if (!g_workFolder.empty()) DeleteTree(g_workFolder, false);
    g_workFolder.clear();
}

bool FindAltTempDrive() {
    if (!g_altTempBase.empty()) return true;
    const char letters[] = {'C', 'D', 'E'};
    double free[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (IsFixedDrive(letters[i])) free[i] = ProbeFreeSpace(letters[i]);
    }
    const Text temp = TempFolder(false);
    const char current = temp.empty() ? 'C' : UpperText(temp.substr(0, 1))[0];
    char best = current;
    double most = 0;
    for (int i = 0; i < 3; ++i) {
        if (free[i] > most) {
            most = free[i];
            best = letters[i];
        }
    }
    if (best != current) {
        g_altTempBase = Letter(best) + ":\\TEMP";
        if (platform::FolderExists(g_altTempBase)) g_altTempBase += "\\TEMP";
    }
    return !g_altTempBase.empty();
}

Text AltTempFolder() {
    if (g_altTempFolder.empty() && !g_altTempBase.empty()) {
        const Text name = g_altTempBase + "_" + RandomText(10000, 100000);
        if (platform::FolderExists(name)) DeleteTree(name, true);
        MakeFolderTree(name);
        g_altTempFolder = name;
    }
    return g_altTempFolder;
}

void RemoveAltTempFolder() {
    const Text folder = AltTempFolder();
    if (!folder.empty()) DeleteTree(folder, false);
}

// --- the agent --------------------------------------------------------------------

Text AgentFolder() { return g_agentFolder.empty() ? OwnFolder(true) : SetBackslash(g_agentFolder, true); }

void SetAgentFolder(const Text& folder) { g_agentFolder = folder; }

Text InfoFilePath() { return AgentFolder() + OwnPackage().InfoFileName(); }

Text OriginalFilePath() { return AgentFolder() + OwnPackage().OriginalFileName(); }

Text ReadAgentText(const TAgentKey& key) { return KeyText(key, ReadAgentRaw(key.file, key.section, key.name)); }

int64_t ReadAgentInt(const TAgentKey& key) { return KeyInt(key, ReadAgentRaw(key.file, key.section, key.name)); }

bool ReadAgentFlag(const TAgentKey& key) {
    const uint8_t byte = g_flagOverrides.Get(key.overridePosition);
    // An overridden flag needs no look at the file.
    if (byte != kNotOverridden) return FlagWithOverride(byte, Text());
    return KeyFlag(ReadAgentRaw(key.file, key.section, key.name));
}

bool AskBeforeCheck() {
    return FlagWithOverride(g_flagOverrides.Get(static_cast<int>(OverrideFlag::AskBeforeCheck)), Text());
}

Text AgentText(const Text& key, const Text& dflt) {
    const Text raw = ReadAgentRaw(AgentFile::Original, kAgentTextSection, key);
    return raw.empty() ? dflt : raw;
}

void WriteProbeSecondsInterval(int32_t value) { WriteOriginalSetup(agentkey::ProbeSecondsInterval.name, IntText(value)); }

void WriteReAskSecondsInterval(int32_t value) { WriteOriginalSetup(agentkey::ReAskSecondsInterval.name, IntText(value)); }

void WriteProbeSecondsLast(int64_t clockSeconds) { WriteClockSeconds(agentkey::ProbeSecondsLast.name, clockSeconds); }

void WriteReAskSecondsLast(int64_t clockSeconds) { WriteClockSeconds(agentkey::ReAskSecondsLast.name, clockSeconds); }

void WriteVersionOriginal(int32_t value) { WriteOriginalSetup(agentkey::VersionOriginal.name, IntText(value)); }

void WriteOriginalStamp(int32_t value) { WriteOriginalSetup(agentkey::OriginalStamp.name, IntText(value)); }

TAgentCounters& AgentCounters() { return g_agentCounters; }

TFlagOverrides& FlagOverrides() { return g_flagOverrides; }

bool CheckTestMode(bool forced) {
    const uint32_t now = GetTickCount();
    if (forced || TestModeReadDue(now, g_lastTestModeRead)) {
        g_testMode = TestModeOn(RegReadString(kTestModeKey, "TestMode", "0"),
                                RegReadString(kTestModeKey, "TestModeDate", ""), DayMonthYearText(LocalNow()));
        g_testModeFolder = RegReadString(kTestModeKey, "TestModeURL", "");
    }
    g_lastTestModeRead = now;
    return g_testMode;
}

bool TestMode() { return g_testMode; }

Text TestModeFolder() { return g_testModeFolder; }

int64_t ClockSeconds() { return ClockSecondsFromDateTime(LocalNow()); }

void RegisterClient(HWND window, UINT message) {
    g_clientWindow = window;
    g_clientMessage = message;
}

void NotifyClient(WPARAM code, LPARAM value) {
    if (g_clientWindow != nullptr && g_clientMessage != 0) PostMessageA(g_clientWindow, g_clientMessage, code, value);
}
