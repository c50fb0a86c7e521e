// Process-wide state: the own package, the agent flag, the exit code, the
// command line and the run-mode tests.
#include "stub/StubGlob.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "stub/RunMode.h"
#include "stub/Switches.h"
#include "util/Utils.h"

namespace {

std::unique_ptr<TGFileInfo> g_ownPackage;
bool g_isAutoUpdateProg = false;
int g_exitCode = 0;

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
