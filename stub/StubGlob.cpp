// The process's state in one object, and the operations on it: the command
// line and the run-mode tests, the stub window's parts with the progress
// object and the status fonts, the temporary folders, and the agent's files,
// keys, state, test mode and client.
#include "stub/StubGlob.h"

#include <windows.h>
#include <commctrl.h>

#include <utility>
#include <vector>

#include "stub/RunMode.h"
#include "stub/Switches.h"
#include "text/SLangId.h"
#include "ui/BoxMarkup.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Utils.h"

namespace {

// CheckTestMode reads the values TestMode, TestModeDate and TestModeURL under this key.
constexpr char kTestModeKey[] = "HKEY_CURRENT_USER\\Software\\Halvorn\\Vesko\\AutoUpdate";
constexpr char kAgentTextSection[] = "AutoUpdate";

// The activity bar runs over 0..5 and wraps, whatever the real progress does.
constexpr int kActivitySteps = 5;

Text ImageName(const StubContext& ctx) { return FileNamePart(ctx.image); }

// The version functions are bound at run time: "version.dll" is not among
// the system's known libraries, so a static import would be looked for
// beside the program first.
struct VersionFunctions {
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

    // The library is loaded and the three functions are bound once, when Version() first builds
    // its static. A missing library or function leaves a null pointer, which complete() reports.
    TSystemLibrary version{"version.dll"};
    SizeFn size = version.Bind<SizeFn>("GetFileVersionInfoSizeA");
    InfoFn info = version.Bind<InfoFn>("GetFileVersionInfoA");
    QueryFn query = version.Bind<QueryFn>("VerQueryValueA");

    bool complete() const { return size && info && query; }
};

// A function-local static is built once on the first call, even with several threads; later calls
// reuse the bound pointers.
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
    // When X:\TEMP already exists, the probe goes one level down under a random name, so the
    // DeleteTree below does not remove the existing X:\TEMP.
    if (platform::FolderExists(probe)) probe += "\\TEMP" + RandomText(10000, 100000);
    CreateDirectoryA(probe.c_str(), nullptr);
    double free = 0;
    // Free space is read only after a small file has been written and found again. A drive that
    // refuses writes therefore reports 0 and is never chosen.
    if (!WriteTextToFile(probe + "\\~aa.tmp", "aa", 0, false).failed() && platform::FileExists(probe + "\\~aa.tmp")) {
        free = DiskFreeBytes(probe);
    }
    DeleteTree(probe, false);
    return free;
}

Text AgentFilePath(const StubContext& ctx, AgentFile file) {
    return file == AgentFile::Original ? OriginalFilePath(ctx) : InfoFilePath(ctx);
}

// A missing file counts: its keys read as defaults and a write creates it.
bool WithinIniBound(const Text& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return true;
    // Joins the two 32-bit halves of the size; the bound is kMaxAgentIniFile, which is 4 MiB.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size <= kMaxAgentIniFile;
}

// The raw text of a key; empty when the file may not be read.
Text ReadAgentRaw(const StubContext& ctx, AgentFile file, const char* section, const char* name) {
    const Text path = AgentFilePath(ctx, file);
    // Every read goes to the file itself, so a change made by another process shows at the next
    // call.
    return WithinIniBound(path) ? ReadIniString(path, section, name, Text()) : Text();
}

void WriteOriginalSetup(const StubContext& ctx, const char* key, const Text& value) {
    const Text path = OriginalFilePath(ctx);
    // A file above the bound is left as it is, and the write is dropped without notice.
    if (WithinIniBound(path)) WriteIniString(path, agentkey::kOriginalSetup, key, value);
}

void WriteClockSeconds(const StubContext& ctx, const char* key, int64_t clockSeconds) {
    WriteOriginalSetup(ctx, key, IntText(clockSeconds));
    // For a key K, the readable form with the current time separator goes to "__K", beside the
    // number stored under K.
    const Text companion = "__" + Text(key);
    WriteOriginalSetup(ctx, companion.c_str(), CompanionText(clockSeconds, TimeSeparator()));
}

}  // namespace

// Members are initialised in declaration order, and the later ones read the earlier ones. package,
// isAgent and commandTail use this->image and this->commandLine because the parameters of the same
// names have already been moved from. Reordering the members in the header would make them read
// unset values.
StubContext::StubContext(HINSTANCE instance, Text commandLine, Text image)
    : instance(instance),
      commandLine(std::move(commandLine)),
      image(std::move(image)),
      package(this->image),
      isAgent(package.IsAutoUpdateProg()),
      commandTail(CommandTailOf(this->commandLine, FileNamePart(this->image), this->image)),
      texts(package.LangTable, SystemLanguageName()) {
    macros.origin = OriginPathOf(this->commandLine, this->image);
}

void TraceStep(StubContext& ctx, const char* flow, int step) {
    ctx.PidTrace() << " ==== " << flow << "-" << step << " ====" << trace::endl;
}

bool HasSwitch(const StubContext& ctx, const char* name) { return HasSwitchIn(ctx.commandTail, name); }

Text GetSwitchValue(const StubContext& ctx, const char* name) { return SwitchValueIn(ctx.commandTail, name); }

int64_t GetSwitchInt(const StubContext& ctx, const char* name, int64_t dflt) {
    return SwitchIntIn(ctx.commandTail, name, dflt);
}

Text FileVersionText(const Text& path) {
    const VersionFunctions& version = Version();
    // Without all three version functions no resource can be read, so the result is empty, the
    // same as for a file without a version.
    if (!version.complete()) return Text();
    const Text& file = path;
    DWORD ignored = 0;
    // A size of 0 means there is no version resource or the file can't be read.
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

bool X_ExeIsRunning(const StubContext& ctx) {
    // The transient copy is found by its window class, which is derived from the agent's
    // executable name; no process list is consulted.
    return FindWindowA(TransientAgentClass(ctx.package.AgentExeName()).c_str(), nullptr) != nullptr;
}

bool ThisIs_Plain_AutoUpdate_Exe(const StubContext& ctx) {
    // Both tests need the package's agent flag; the file name alone then decides between plain and
    // transient.
    return ctx.isAgent && IsPlainAgentName(ImageName(ctx), ctx.package.AgentExeName());
}

bool ThisIs_X_AutoUpdate_Exe(const StubContext& ctx) {
    return ctx.isAgent && IsTransientAgentName(ImageName(ctx), ctx.package.AgentExeName());
}

bool IsCdSetFirstStage(const StubContext& ctx) {
    // Without /SpanCdLvl= the level counts as 1.
    return IsCdSetFirstStageFor(ctx.package.IsCdSet(), GetSwitchInt(ctx, "/SpanCdLvl=", 1));
}

bool IsCdSetSecondStage(const StubContext& ctx) { return IsCdSetSecondStageFor(GetSwitchInt(ctx, "/SpanCdLvl=", 1)); }

Text ImageFolder(const StubContext& ctx, bool withBackslash) {
    return SetBackslash(FolderPart(ctx.image), withBackslash);
}

void StubProgressProc(StubContext& ctx, ProgressMode mode, int reserved, int max, int position, int step) {
    const StubWindowParts& parts = ctx.window.parts;
    if (mode == ProgressMode::Range) {
        // MAKELPARAM holds 16-bit bounds, so a max above 65535 wraps: 70000 & 0xFFFF = 4464.
        SendMessageA(parts.progress, PBM_SETRANGE, static_cast<WPARAM>(reserved), MAKELPARAM(0, max & 0xFFFF));
        SendMessageA(parts.progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        SendMessageA(parts.progress, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
        SendMessageA(parts.activity, PBM_SETRANGE, 0, MAKELPARAM(0, kActivitySteps));
        SendMessageA(parts.activity, PBM_SETPOS, 0, 0);
        SendMessageA(parts.activity, PBM_SETSTEP, 1, 0);
    } else if (mode == ProgressMode::Step) {
        // A step above 1 moves the bar by that amount at once, e.g. +4 for four blocks in one
        // report; otherwise the step set at Range applies.
        if (step > 1) {
            SendMessageA(parts.progress, PBM_DELTAPOS, static_cast<WPARAM>(step), 0);
        } else {
            SendMessageA(parts.progress, PBM_STEPIT, 0, 0);
        }
        int& counter = ctx.window.activityCounter;
        // The counter runs 1, 2, 3, 4, 5, 0, 1, … so the activity bar keeps moving even when the
        // progress bar barely does.
        if (++counter > kActivitySteps) counter = 0;
        SendMessageA(parts.activity, PBM_SETPOS, static_cast<WPARAM>(counter), 0);
    }
}

TProgBar& EnsureProgBar(StubContext& ctx) {
    // Made once and kept in the context. The lambda holds the context by reference, which stays
    // valid because the context owns the object. The text argument is dropped.
    if (ctx.progress == nullptr) {
        ctx.progress = std::make_unique<TProgBar>(
            [&ctx](ProgressMode mode, int reserved, int max, int position, int step, const Text&) {
                StubProgressProc(ctx, mode, reserved, max, position, step);
            });
    }
    return *ctx.progress;
}

void SetStatusText(StubContext& ctx, HWND control, const Text& text, const Text& fontName, int charset, int size) {
    // Both style words are set whole rather than or-ed in. Any other style the control had is
    // dropped, and a later call with another charset undoes this one.
    if (IsRightToLeftCharset(charset)) {
        SetWindowLongA(control, GWL_EXSTYLE, WS_EX_RTLREADING);
        SetWindowLongA(control, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_RIGHT);
    } else {
        SetWindowLongA(control, GWL_EXSTYLE, 0);
        SetWindowLongA(control, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    }
    // A negative height asks for the character height in pixels, which PointsToPixels derives from
    // the size in points.
    HFONT font = CreateFontA(-PointsToPixels(size), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                             static_cast<BYTE>(charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, fontName.c_str());
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The font is handed over only after the control already uses it, so a replaced font is given
    // up once the control no longer refers to it.
    KeepStatusFont(ctx, control, font);
    SetWindowTextA(control, text.c_str());
}

void KeepStatusFont(StubContext& ctx, HWND control, HFONT font) {
    auto& fonts = ctx.window.statusFonts;
    // Keeps one entry per control: a second font for the same control replaces the first in place,
    // so the list grows only with new controls.
    for (auto& entry : fonts) {
        if (entry.first == control) {
            entry.second.reset(font);
            return;
        }
    }
    fonts.emplace_back(control, win::GdiObject(font));
}

Text WorkFolder(StubContext& ctx) {
    Text& work = ctx.folders.work;
    // Cached after the first success. A failure leaves it empty, so the next call tries again.
    if (!work.empty()) return work;
    Text folder = TempFolder(true) + "SETUP_" + IntText(DosTimeWordOf(ctx.image));
    // A link in its place is removed as a link (DeleteTree never follows one).
    if (platform::FolderExists(folder)) DeleteTree(folder, true);
    MakeFolderTree(folder);
    // A link that stays would lead the extraction and its deletion elsewhere.
    if (IsLinkedFolder(folder)) {
        ctx.Trace() << GetCurrentProcessId() << " WorkFolder: " << folder << " is a link; not used" << trace::endl;
        return Text();
    }
    work = folder;
    return folder;
}

void RemoveWorkFolder(StubContext& ctx) {
    // Clearing the path lets a later WorkFolder make the folder anew under the same name.
    if (!ctx.folders.work.empty()) DeleteTree(ctx.folders.work, false);
    ctx.folders.work.clear();
}

bool FindAltTempDrive(StubContext& ctx) {
    Text& base = ctx.folders.altTempBase;
    // Only a base that was found is kept; while none is found, each call probes the drives again.
    if (!base.empty()) return true;
    const char letters[] = {'C', 'D', 'E'};
    double free[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (IsFixedDrive(letters[i])) free[i] = ProbeFreeSpace(letters[i]);
    }
    const Text temp = TempFolder(false);
    // The current drive is the temporary folder's first letter, or C when that path is empty.
    const char current = temp.empty() ? 'C' : UpperText(temp.substr(0, 1))[0];
    char best = current;
    double most = 0;
    for (int i = 0; i < 3; ++i) {
        // Strict > keeps the earlier letter on a tie and skips drives at 0. When no drive has
        // room, or the best one is the current drive, base stays empty and the result is false.
        // With temp on C:, 10 GB free on C and 50 GB on D, base becomes "D:\TEMP", or
        // "D:\TEMP\TEMP" when D:\TEMP exists.
        if (free[i] > most) {
            most = free[i];
            best = letters[i];
        }
    }
    if (best != current) {
        base = Letter(best) + ":\\TEMP";
        if (platform::FolderExists(base)) base += "\\TEMP";
    }
    return !base.empty();
}

Text AltTempFolder(StubContext& ctx) {
    TTempFolders& folders = ctx.folders;
    // Made on the first call once a base exists, as base + "_" + a random number, e.g.
    // "D:\TEMP_12345"; an empty base gives an empty result.
    if (folders.altTempFolder.empty() && !folders.altTempBase.empty()) {
        const Text name = folders.altTempBase + "_" + RandomText(10000, 100000);
        if (platform::FolderExists(name)) DeleteTree(name, true);
        MakeFolderTree(name);
        folders.altTempFolder = name;
    }
    return folders.altTempFolder;
}

void RemoveAltTempFolder(StubContext& ctx) {
    const Text folder = AltTempFolder(ctx);
    if (!folder.empty()) DeleteTree(folder, false);
}

// --- the agent --------------------------------------------------------------------

Text AgentFolder(const StubContext& ctx) {
    // Test programs set agent.folder; SetBackslash leaves exactly one trailing backslash either
    // way.
    return ctx.agent.folder.empty() ? ImageFolder(ctx, true) : SetBackslash(ctx.agent.folder, true);
}

Text InfoFilePath(const StubContext& ctx) { return AgentFolder(ctx) + ctx.package.InfoFileName(); }

Text OriginalFilePath(const StubContext& ctx) { return AgentFolder(ctx) + ctx.package.OriginalFileName(); }

Text ReadAgentText(const StubContext& ctx, const TAgentKey& key) {
    return KeyText(key, ReadAgentRaw(ctx, key.file, key.section, key.name));
}

int64_t ReadAgentInt(const StubContext& ctx, const TAgentKey& key) {
    return KeyInt(key, ReadAgentRaw(ctx, key.file, key.section, key.name));
}

bool ReadAgentFlag(const StubContext& ctx, const TAgentKey& key) {
    // The key's override position selects one byte; when it holds kNotOverridden, the file
    // decides.
    const uint8_t byte = ctx.agent.overrides.Get(key.overridePosition);
    // An overridden flag needs no look at the file.
    if (byte != kNotOverridden) return FlagWithOverride(byte, Text());
    return KeyFlag(ReadAgentRaw(ctx, key.file, key.section, key.name));
}

bool AskBeforeCheck(const StubContext& ctx) {
    // No key of a file is read here; the flag comes from the override byte alone.
    return FlagWithOverride(ctx.agent.overrides.Get(static_cast<int>(OverrideFlag::AskBeforeCheck)), Text());
}

Text AgentText(const StubContext& ctx, const char* key, const char* dflt) {
    Text text = ReadAgentRaw(ctx, AgentFile::Original, kAgentTextSection, key);
    // An empty value, a missing key and an oversize file all give the default.
    if (text.empty()) text = dflt;
    return text;
}

TBoxFont AgentBoxFont(const StubContext& ctx) {
    Text face = ReadAgentText(ctx, agentkey::FontName);
    const int size = static_cast<int>(ReadAgentInt(ctx, agentkey::FontSize));
    // A size of 0 keeps the one the boxes have. Made in place: the default
    // face is not made first.
    return {std::move(face), size != 0 ? size : ctx.boxStyle.font.size,
            static_cast<int>(ReadAgentInt(ctx, agentkey::CharSet))};
}

void WriteProbeSecondsInterval(const StubContext& ctx, int32_t value) {
    WriteOriginalSetup(ctx, agentkey::ProbeSecondsInterval.name, IntText(value));
}

void WriteReAskSecondsInterval(const StubContext& ctx, int32_t value) {
    WriteOriginalSetup(ctx, agentkey::ReAskSecondsInterval.name, IntText(value));
}

void WriteProbeSecondsLast(const StubContext& ctx, int64_t clockSeconds) {
    WriteClockSeconds(ctx, agentkey::ProbeSecondsLast.name, clockSeconds);
}

void WriteReAskSecondsLast(const StubContext& ctx, int64_t clockSeconds) {
    WriteClockSeconds(ctx, agentkey::ReAskSecondsLast.name, clockSeconds);
}

void WriteInfoValidators(const StubContext& ctx, const Text& lastModified, const Text& etag) {
    WriteOriginalSetup(ctx, agentkey::InfoLastModified.name, lastModified);
    WriteOriginalSetup(ctx, agentkey::InfoETag.name, etag);
}

void WriteProbeSecondsNotBefore(const StubContext& ctx, int64_t clockSeconds) {
    WriteClockSeconds(ctx, agentkey::ProbeSecondsNotBefore.name, clockSeconds);
}

void WriteVersionOriginal(const StubContext& ctx, int32_t value) {
    WriteOriginalSetup(ctx, agentkey::VersionOriginal.name, IntText(value));
}

void WriteOriginalStamp(const StubContext& ctx, int32_t value) {
    WriteOriginalSetup(ctx, agentkey::OriginalStamp.name, IntText(value));
}

bool CheckTestMode(StubContext& ctx, bool forced) {
    TAgentState& agent = ctx.agent;
    const uint32_t now = GetTickCount();
    // The registry is read only when forced or when TestModeReadDue allows it. lastTestModeRead is
    // set at every call, even one that doesn't read, and it is a GetTickCount value, which wraps
    // after about 49.7 days.
    if (forced || TestModeReadDue(now, agent.lastTestModeRead)) {
        // Whether test mode is on comes from TestMode and TestModeDate compared with today's
        // day-month-year text. The folder comes from TestModeURL and is empty when that value is
        // absent.
        agent.testMode = TestModeOn(RegReadString(kTestModeKey, "TestMode", "0"),
                                    RegReadString(kTestModeKey, "TestModeDate", ""), DayMonthYearText(LocalNow()));
        agent.testModeFolder = RegReadString(kTestModeKey, "TestModeURL", "");
    }
    agent.lastTestModeRead = now;
    return agent.testMode;
}

int64_t ClockSeconds() { return ClockSecondsFromDateTime(LocalNow()); }

void RegisterClient(StubContext& ctx, HWND window, UINT message) {
    // A later registration replaces the earlier one; only one client is kept.
    ctx.agent.clientWindow = window;
    ctx.agent.clientMessage = message;
}

void NotifyClient(const StubContext& ctx, ClientNote note, LPARAM value) {
    // The note is posted, not sent, so the agent never waits on the client; the post's result is
    // not looked at.
    if (ctx.agent.clientWindow != nullptr && ctx.agent.clientMessage != 0)
        PostMessageA(ctx.agent.clientWindow, ctx.agent.clientMessage, static_cast<WPARAM>(note), value);
}
