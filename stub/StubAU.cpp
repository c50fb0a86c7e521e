// The agent's flows on Windows: hand-over, tick, check, messages and fetch.
#include "stub/StubAU.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "net/CommUtils.h"
#include "net/InetHTTP.h"
#include "stub/AgentRules.h"
#include "stub/RunMode.h"
#include "stub/StubGlob.h"
#include "stub/StubSetup.h"
#include "ui/VMsgBox.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Process.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

constexpr int64_t kCopyWaitMs = 3000;
constexpr int64_t kCopyPollMs = 200;
// Files are moved in blocks, with the window served between them.
constexpr size_t kPumpBlock = size_t{1} << 20;

DWORD Pid() { return GetCurrentProcessId(); }

Text OwnFileName() { return FileNamePart(OwnExePath(false)); }

// Ends the tick however it is left.
class TickScope {
public:
    explicit TickScope(TAgentCounters& counters) : counters_(counters) {}
    ~TickScope() { EndTick(counters_); }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    TAgentCounters& counters_;
};

int BoxCharset() { return static_cast<int>(ReadAgentInt(agentkey::CharSet)); }

// The whole file, read in blocks while the window is served; empty when it
// cannot be read in full or does not fit in memory.
Text ReadWholeFilePumping(const Text& path) {
    platform::File file = platform::File::OpenRead(path);
    uint64_t size = 0;
    if (!file.valid() || !file.Size(size) || size > SIZE_MAX) return Text();
    try {
        Text content(static_cast<size_t>(size), '\0');
        for (size_t done = 0; done < content.size();) {
            const size_t n = std::min(kPumpBlock, content.size() - done);
            if (file.ReadAt(done, &content[done], n) != n) return Text();
            done += n;
            PumpMessages(0);
        }
        return content;
    } catch (const std::bad_alloc&) {
        return Text();
    }
}

// Replaces the file with the text, in blocks while the window is served.
void WriteWholeFilePumping(const Text& path, const Text& content) {
    platform::File file = platform::File::Create(path);
    if (!file.valid()) return;
    for (size_t done = 0; done < content.size();) {
        const size_t n = std::min(kPumpBlock, content.size() - done);
        if (!file.Write(content.data() + done, n)) return;
        done += n;
        PumpMessages(0);
    }
}

void ShowAgentError(const Text& text) {
    ShowErrorMessage(BoxOwner(0), text, ReadAgentText(agentkey::ErrorCaption), ReadAgentText(agentkey::BtnText),
                     BoxCharset());
}

// The report of PerformShot step 6 when no cycle ran.
void ReportManualCheck(int code, const Text& downloadError) {
    TManualReportFacts facts;
    facts.testMode = TestMode();
    facts.connected = IsInternetConnected(&facts.reason);
    facts.downloadError = downloadError;
    facts.s2 = AgentText("s2", "");
    facts.s21 = AgentText("s21", "");
    facts.developer = IsDeveloperMachine();
    facts.code = code;
    Trace() << Pid() << " TestMode=" << facts.testMode << " InternetConnected=" << facts.connected << trace::endl;
    const TManualReport report = ManualCheckReport(facts);
    if (report.kind == ManualReportKind::NothingToDo) {
        ShowWarningMessage(BoxOwner(1), report.text, ReadAgentText(agentkey::AttentionCaption),
                           ReadAgentText(agentkey::BtnText), BoxCharset(), 0);
    } else {
        ShowAgentError(report.text);
    }
}

// Writes the value of an agent message of types 12 to 15.
void WriteFromMessage(WPARAM type, int64_t value) {
    switch (type) {
        case 12: WriteProbeSecondsInterval(LowInt32(value)); break;
        case 13: WriteReAskSecondsInterval(LowInt32(value)); break;
        case 14: WriteProbeSecondsLast(ClockSecondsFromMessage(value)); break;
        case 15: WriteReAskSecondsLast(ClockSecondsFromMessage(value)); break;
        default: break;
    }
}

// Runs the cycle of a positive decision.
void RunPublication() {
    if (ReadAgentInt(agentkey::AutoInform) == 1) {
        PerformAutoInform();
    } else if (PerformAutoUpdate()) {
        ReStartAutoUpdateExe();
    }
}

}  // namespace

// --- the plain agent and its transient copy -------------------------------------------

Text TransientCopyPath() { return AgentFolder() + "X_" + OwnFileName(); }

void CreateAndRun_X_Exe() {
    StubLog("CreateAndRun_X_Exe() --- Start");
    const Text zz = GetSwitchValue("/_ZZ=");
    Trace() << Pid() << " CreateAndRun_X_Exe-1 " << zz << trace::endl;
    const bool leaveRunningCopy = X_ExeIsRunning() && zz != "99";
    if (ThisIs_AutoUpdateProg() && !leaveRunningCopy && IsPlainAgentName(OwnFileName(), OwnPackage().AgentExeName())) {
        Trace() << Pid() << " CreateAndRun_X_Exe-2" << trace::endl;
        const int64_t wait = GetSwitchInt("/WAIT=", 0);
        StubLog("Wait " + IntText(wait) + " SEC");
        WaitPumping(0, Clamp64(wait, 0, INT64_MAX / 1000) * 1000);
        const Text copy = TransientCopyPath();
        CopyFileA(OwnExePath(false).c_str(), copy.c_str(), FALSE);
        StubLog("Create X_ File ");
        Text arguments;
        const Text overrides = GetSwitchValue("/TRANSIENT=");
        if (!overrides.empty()) arguments += " /TRANSIENTx=" + overrides;
        const Text delay = GetSwitchValue("/DELAY=");
        if (!delay.empty()) arguments += " /SleepX=" + delay;
        StubLog("WinExec: " + copy + arguments);
        StartProgram(copy + arguments, SW_HIDE);
        // The switches are posted to the copy's window: a message posted
        // before it exists would be lost, so the wait is for the window.
        if (!CommandTail().empty()) {
            const int64_t deadline = NowMs() + kCopyWaitMs;
            while (!X_ExeIsRunning() && NowMs() < deadline) WaitPumping(0, kCopyPollMs);
        }
    }
    StubLog("CreateAndRun_X_Exe() --- End");
}

bool HandleParamOK(bool wasRunning) {
    StubLog("HandleParamOK() --- Start");
    bool result = false;
    const Text copy = TransientCopyPath();
    const bool copyExists = platform::FileExists(copy);
    const int64_t stop = GetSwitchInt("/STOP=", -1);
    if (stop >= 0 && copyExists) {
        StubLog("PostProcessMessage(wm_ShutDown) to: " + copy);
        PostProcessMessage(copy, true, wm_ShutDown, static_cast<WPARAM>(stop), 0);
        result = true;
    }
    const Text client = GetSwitchValue("/WM_MSG=");
    if (!client.empty() && copyExists) {
        int64_t window = 0;
        int64_t message = 0;
        ParseClientSwitch(client, window, message);
        StubLog("PostProcessMessage(wm_LocalMsg) to: " + copy + " - :" + client + ":");
        PostProcessMessage(copy, true, wm_LocalMsg, static_cast<WPARAM>(window), static_cast<LPARAM>(message));
        result = true;
    }
    const int64_t test = GetSwitchInt("/TEST=", -1);
    if (test >= 0 && copyExists) {
        StubLog("PostProcessMessage(wm_AgentMsg) to: " + copy + " - AU_PerformUpdateCycle (" + IntText(test) + ")");
        PostProcessMessage(copy, true, wm_AgentMsg, 31, static_cast<LPARAM>(test));
        if (!wasRunning && test > 0) PostProcessMessage(copy, true, wm_ShutDown, 2, 0);
        result = true;
    }
    ApplyTransientSwitch();
    StubLog("HandleParamOK() --- End");
    return result;
}

void ApplyTransientSwitch() {
    const Text list = GetSwitchValue("/TRANSIENTx=");
    if (!list.empty()) ApplyOverrideList(FlagOverrides(), list);
}

// --- the timer and the agent messages --------------------------------------------------

void AgentTimerTick() { AgentTick(ClockSeconds); }

void AgentTick(TClockSource clock) {
    TAgentCounters& counters = AgentCounters();
    const TTickStart start = BeginTick(counters);
    if (start.busy) return;
    TickScope scope(counters);
    if (start.fetchInfoOnly) {
        Trace() << "-------------- JustDownloadInfoFile ---------------" << trace::endl;
        NotifyClient(40, 1);
        Text error;
        DownloadFileAU(OwnPackage().AgentUrl(), InfoFilePath(), AUFileKind::Info, error);
        NotifyClient(40, 2);
        return;
    }
    MsgBoxSetFont(ReadAgentText(agentkey::FontName), static_cast<int>(ReadAgentInt(agentkey::FontSize)),
                  BoxCharset());
    if (start.postQuit) PostQuitMessage(0);
    Trace() << Pid() << " AutoUpdateTimerCount=" << counters.timerCount << trace::endl;
    if (!start.considerCheck) return;
    CheckTestMode(false);
    int status = ShotTimeStatus(clock());
    Trace() << Pid() << " ShotTimeStatus=" << status << trace::endl;
    NoteShotTimeStatus(counters, status);
    if (AsksBeforeCheck(status, counters.manualMode, AskBeforeCheck()) && !AskPreCheckQuestion()) status = 0;
    if (status > 0) PerformShot(clock);
    EndConsideredCheck(counters);
}

int ShotTimeStatus(int64_t now) {
    return ShotTimeStatus(AgentCounters(), ReadAgentInt(agentkey::ProbeSecondsInterval),
                          ReadAgentInt(agentkey::ProbeSecondsLast), TestMode(), now);
}

bool AskPreCheckQuestion() {
    const Text folder = CheckTestMode(true) ? TestModeFolder() : OwnPackage().AgentUrl();
    const Text text = PreCheckQuestionText(AgentText("s22", ""), AgentText("s23", ""), AgentText("s24", ""), folder,
                                           CheckTestMode(true), ReadAgentText(agentkey::OriginalProgramName));
    return AskYesNo(BoxOwner(1), text, ReadAgentText(agentkey::ConfirmCaption), ReadAgentText(agentkey::BtnText),
                    BoxCharset(), 0);
}

void PerformShot(TClockSource clock) {
    TAgentCounters& counters = AgentCounters();
    Trace() << Pid() << " Fire  " << CompanionText(clock(), TimeSeparator()) << trace::endl;
    CheckTestMode(true);
    bool performed = false;
    counters.agentState = 1;
    NotifyClient(40, 1);
    Text error;
    const bool fetched = DownloadFileAU(OwnPackage().AgentUrl(), InfoFilePath(), AUFileKind::Info, error);
    NotifyClient(40, 2);
    WriteProbeSecondsLast(clock());
    int code = 0;
    Text text;
    if (GetOkToPerformAU(fetched, code, text, clock())) {
        Trace() << Pid() << " ==== PerformShot-1 ====" << trace::endl;
        performed = true;
        WriteReAskSecondsLast(clock());
        WriteOriginalStamp(static_cast<int32_t>(ReadAgentInt(agentkey::InfoStamp)));
        RunPublication();
        Trace() << Pid() << " ==== PerformShot-2 ====" << trace::endl;
    }
    if (counters.manualMode != 1) return;
    WaitPumping(0, 1000);
    ShowWindow(StubWindow(), SW_HIDE);
    if (!performed) ReportManualCheck(code, error);
}

LRESULT HandleAgentMessage(WPARAM type, LPARAM value) {
    const TAgentMsgMeaning meaning = AgentMessageMeaning(type);
    switch (meaning.kind) {
        case AgentMsgKind::Query:
            return static_cast<LRESULT>(LowInt32(ReadAgentInt(*meaning.key)));
        case AgentMsgKind::QueryState:
            return AgentCounters().agentState;
        case AgentMsgKind::Write:
            WriteFromMessage(type, value);
            return 0;
        default:
            ApplyAgentMessage(meaning, value, AgentCounters(), FlagOverrides());
            return 0;
    }
}

void HandleShutDownMessage(WPARAM ticks) { AgentCounters().lifetime = ClampToInt32(static_cast<INT_PTR>(ticks)); }

void HandleClientRegistration(HWND stubWindow, WPARAM clientWindow, LPARAM clientMessage) {
    RegisterClient(reinterpret_cast<HWND>(clientWindow), static_cast<UINT>(clientMessage));
    NotifyClient(50, reinterpret_cast<LPARAM>(stubWindow));
    NotifyClient(51, wm_AgentMsg);
}

// --- the decision and the fetch ------------------------------------------------------------

bool GetOkToPerformAU(bool fetched, int& code, Text& text, int64_t now) {
    TDecisionFacts facts;
    facts.fetched = fetched;
    facts.versionOriginal = static_cast<int32_t>(ReadAgentInt(agentkey::VersionOriginal));
    facts.versionNew = static_cast<int32_t>(ReadAgentInt(agentkey::VersionNew));
    facts.infoStamp = static_cast<int32_t>(ReadAgentInt(agentkey::InfoStamp));
    facts.originalStamp = static_cast<int32_t>(ReadAgentInt(agentkey::OriginalStamp));
    facts.now = now;
    facts.reAskSecondsLast = ReadAgentInt(agentkey::ReAskSecondsLast);
    facts.reAskSecondsInterval = ReadAgentInt(agentkey::ReAskSecondsInterval);
    facts.manual = AgentCounters().manualMode == 1;
    facts.validVersions = ReadAgentText(agentkey::ValidVersions);
    code = DecisionCodeFor(facts, SizeTestPasses);
    text = DecisionText(code);
    Trace() << Pid() << " GetOkToPerformAU=" << code << trace::endl;
    StubLog("GetOkToPerformAU = " + IntText(code) + " - " + text);
    return code == kDecisionOk;
}

bool SizeTestPasses() {
    const bool inform = ReadAgentInt(agentkey::AutoInform) == 1;
    const auto expected = static_cast<int32_t>(
        ReadAgentInt(inform ? agentkey::SizeOfInformFile : agentkey::SizeOfUpdateFile));
    const Text name = InfoFileNameOf(ReadAgentText(inform ? agentkey::NameOfInformFile : agentkey::NameOfUpdateFile));
    const Text folder = TestMode() ? TestModeFolder() : ReadAgentText(agentkey::DownloadURL_UPDATE);
    int32_t actual = -1;
    Text path = folder + "\\" + name;
    if (platform::FileExists(path)) {
        actual = LowInt32(static_cast<int64_t>(FileSizeByName(path)));
    } else if (!TestMode() && IsInternetConnected()) {
        path = folder + "/" + name;
        actual = HTTP_GetFileSize(path);
    }
    const bool passes = SizeWithinTolerance(actual, expected);
    if (!passes) {
        StubLog("  InfoSize=" + IntText(expected));
        StubLog("  HttpSize=" + IntText(actual));
        StubLog("  URL=" + path);
    }
    return passes;
}

bool DownloadFileAU(const Text& folderIn, const Text& nameIn, AUFileKind kind, Text& error) {
    error.clear();
    Text content;
    const Text name = InfoFileNameOf(nameIn);
    const Text folder = TestMode() ? TestModeFolder() : folderIn;
    Text source = folder + "\\" + name;
    Trace() << Pid() << " DownloadFileAU: " << source << trace::endl;
    StubLog("TestMode=" + BoolText(TestMode()));
    StubLog("Download START: " + source);
    if (kind == AUFileKind::Info) {
        SetStatusText(StatusLine(), AgentText("s31", "Downloading INFO File..."), ReadAgentText(agentkey::FontName),
                      BoxCharset(), static_cast<int>(ReadAgentInt(agentkey::FontSize)));
    }
    if (platform::FileExists(source)) {
        content = ReadWholeFilePumping(source);
    } else if (!TestMode() && IsInternetConnected()) {
        WaitPumping(0, 500);
        source = folder + "/" + name;
        SetDownloadAbort(false);
        // The user's check shows the download on the stub window.
        HWND window = AgentCounters().manualMode == 1 ? StubWindow() : nullptr;
        TDownloadResult result = HTTP_DownloadFile_Incremental(window, source, Text(), &EnsureProgBar());
        error = result.error;
        content = std::move(result.data);
        WaitPumping(0, 500);
    }
    StubLog("Download END:   " + source);
    // A web server's error page is no information file.
    if (error.empty() && !content.empty()) error = ErrorPageMessage(Text(), content, source, Text());
    const bool ok = error.empty() && !content.empty();
    WriteWholeFilePumping(InfoFilePath(), content);
    if (!error.empty() && error[0] == '3') error.clear();
    return ok;
}

// --- the cycles a positive decision runs ------------------------------------------------------

bool PerformAutoUpdate() {
    StubLog("PerformAutoUpdate() - START");
    Trace() << Pid() << " ==== PerformAutoUpdate-4 ====" << trace::endl;
    StubLog("PerformAutoUpdate() - END    Result=FALSE");
    return false;
}

bool PerformAutoInform() {
    StubLog("PerformAutoInform() - START ");
    Trace() << Pid() << " ==== PerformAutoInform-1 ====" << trace::endl;
    StubLog("PerformAutoInform() - END FALSE");
    return false;
}

void ReStartAutoUpdateExe() {
    StubLog(".. ReStartAutoUpdateExe() - Start");
    if (AgentCounters().lifetime <= 0) {
        const Text command = AgentRestartCommand(AgentFolder(), OwnPackage().AgentExeName(), FlagOverrides());
        StubLog(".. WinExec - " + command);
        StartProgram(command, SW_HIDE);
        WaitPumping(0, 1000);
        StubLog(".. PostMessage(WM_DESTROY)");
        PostMessageA(StubWindow(), WM_DESTROY, 0, 0);
    }
    StubLog(".. ReStartAutoUpdateExe() - End");
}
