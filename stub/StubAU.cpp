// The agent's flows on Windows: hand-over, tick, check, messages and fetch.
#include "stub/StubAU.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/CommUtils.h"
#include "net/InetHTTP.h"
#include "stub/AgentRules.h"
#include "stub/RunMode.h"
#include "stub/StubGlob.h"
#include "stub/StubInformDlg.h"
#include "stub/StubSetup.h"
#include "text/Common.h"
#include "ui/VMsgBox.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Process.h"
#include "util/Trust.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

constexpr int64_t kCopyWaitMs = 3000;
constexpr int64_t kCopyPollMs = 200;
// Files are moved in blocks, with the window served between them.
constexpr size_t kPumpBlock = size_t{1} << 20;
constexpr char kBadToken[] = "Bad Secret Token!";
constexpr char kFetchFolderName[] = "AU_FETCH";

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

void ShowAgentWarning(HWND owner, const Text& text) {
    ShowWarningMessage(owner, text, ReadAgentText(agentkey::AttentionCaption), ReadAgentText(agentkey::BtnText),
                       BoxCharset(), 0);
}

TCycleTexts ReadCycleTexts() {
    TCycleTexts t;
    t.s3 = AgentText("s3", "File Download Aborted!");
    t.s4 = AgentText("s4", "File not Found!");
    t.s5 = AgentText("s5", "Unable to Download File!");
    Text* const numbered[] = {&t.s11, &t.s12, &t.s13, &t.s14, &t.s15, &t.s16, &t.s17, &t.s18, &t.s19, &t.s20};
    for (int i = 0; i < 10; ++i) *numbered[i] = AgentText("s" + IntText(11 + i), "");
    t.programName = ReadAgentText(agentkey::InfoProgramName);
    return t;
}

// The files in the agent folder that a fetched file must never replace.
std::vector<Text> AgentOwnFiles() {
    const Text agent = OwnPackage().AgentExeName();
    return {agent, "X_" + agent, ChangeFileExt("X_" + agent, ".log"), OwnPackage().InfoFileName(),
            OwnPackage().OriginalFileName()};
}

Text StatusTextOf(AUFileKind kind) {
    switch (kind) {
        case AUFileKind::Info: return AgentText("s31", "Downloading INFO File...");
        case AUFileKind::Update: return AgentText("s32", "Downloading UPDATE File...");
        case AUFileKind::Inform: return AgentText("s33", "Downloading INFORM File...");
    }
    return Text();
}

// Copies the file in blocks while the window is served, replacing the
// target; a large update never has to fit in memory.
bool CopyFilePumping(const Text& source, const Text& target) {
    platform::File in = platform::File::OpenRead(source);
    platform::File out = platform::File::Create(target);
    uint64_t size = 0;
    if (!in.valid() || !out.valid() || !in.Size(size)) return false;
    std::string block;
    block.resize(static_cast<size_t>(std::min<uint64_t>(kPumpBlock, size)));
    for (uint64_t done = 0; done < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
        if (in.ReadAt(done, &block[0], n) != n || !out.Write(block.data(), n)) return false;
        done += n;
        PumpMessages(0);
    }
    return true;
}

// A copy from a folder shows ten steps on the window, as a download would.
void ShowLocalCopyProgress() {
    StubWindowProgress(0, 0, 10, 0, 1, Text());
    for (int i = 0; i < 10; ++i) {
        StubWindowProgress(1, 0, 0, 0, 0, Text());
        WaitPumping(0, 300);
    }
    StubWindowProgress(0, 0, 0, 0, 0, Text());
}

// The information file just fetched: written beside the agent, also when
// empty; it counts when it is not empty and no web server's error page.
bool TakeInfoFile(const Text& content, const Text& source, Text& error) {
    if (error.empty() && !content.empty()) error = ErrorPageMessage(Text(), content, source, Text());
    const bool ok = error.empty() && !content.empty();
    WriteWholeFilePumping(InfoFilePath(), content);
    if (!error.empty() && error[0] == '3') error.clear();
    return ok;
}

// An update or inform file just fetched into the fetch folder: opened once
// with writers denied and proved through that handle, which fetched keeps;
// a file that does not prove, and a server's refusal, are deleted and
// reported; another failed download is reported when the publication asks
// before downloading.
bool TakeFetchedFile(AUFileKind kind, const Text& target, const Text& source, const Text& error, bool serverRefused,
                     TFetchedFile* fetched) {
    bool ok = false;
    if (error.empty()) {
        TFetchedFile file{target, platform::File::OpenReadDenyWrite(target), Text()};
        ok = !target.empty() && ProvesOrigin(kind, file.file, target, &file.informText);
        if (ok) {
            if (fetched != nullptr) *fetched = std::move(file);
        } else {
            const Text message = ErrorPageMessage(Text(), ErrorPageProbe(file.file), source, kBadToken);
            file.file.Close();
            if (!target.empty()) DeleteFileA(target.c_str());
            StubLog("ERROR: " + message);
            ShowAgentError(message);
        }
    } else if (serverRefused) {
        StubLog("ERROR: " + error);
        ShowAgentError(error);
    }
    if (!error.empty() && !serverRefused && source.size() > 2 &&
        ReadAgentFlag(agentkey::RequestConfirmationBeforeDownload)) {
        const Text message = DownloadFailureText(ReadCycleTexts(), source, DownloadAborted());
        StubLog("ATTENTION: " + message);
        ShowAgentWarning(BoxOwner(0), message);
    }
    return ok;
}

// Empties the fetch folder for the next file; false when it cannot be had.
bool PrepareFetchFolder() {
    const Text folder = FetchFolder();
    if (folder.empty()) return false;
    DeleteTree(folder, true);
    return MakeFolderTree(folder) && IsPlainFolder(folder);
}

const char* SignerCheckText(TSignerCheck check) {
    switch (check) {
        case TSignerCheck::kAgentUnsigned: return "agent unsigned";
        case TSignerCheck::kSameSigner: return "same signer";
        case TSignerCheck::kRefused: return "refused";
    }
    return "";
}

// Tells or asks before downloading or installing; true to go on. A message
// shown is followed by the pause the cycle keeps after it.
bool Confirm(Confirmation kind, const Text& text, int64_t pauseMs) {
    if (kind == Confirmation::None) return true;
    bool go = true;
    if (kind == Confirmation::Notice) {
        ShowAgentWarning(BoxOwner(2), text);
    } else {
        go = AskYesNo(BoxOwner(0), text, ReadAgentText(agentkey::ConfirmCaption), ReadAgentText(agentkey::BtnText),
                      BoxCharset(), 0);
    }
    WaitPumping(0, pauseMs);
    return go;
}

// Whom "RunningProcess" names. The agent and the system's programs are left
// alone: shutting either down would end the update or the user's session.
ShutDownTarget ShutDownTargetFor(const Text& program) {
    TShutDownFacts facts;
    facts.processId = FindProgramProcess(TrimDequote(program, true), false);
    facts.ownProcessId = GetCurrentProcessId();
    facts.imagePath = facts.processId != 0 ? ProcessImagePath(facts.processId) : Text();
    facts.agentPaths = {OwnExePath(false), AgentFolder() + OwnPackage().AgentExeName()};
    facts.windowsFolder = WindowsFolder(false);
    return ShutDownTargetOf(facts);
}

void ShutDownByMethod(const Text& program, const Text& methodText, const TCycleTexts& texts) {
    const ShutDownMethod method = ShutDownMethodOf(methodText);
    if (method == ShutDownMethod::MessageBox) {
        const Text request = CloseRequestText(texts, program);
        Trace() << "s1=" << request << "<" << trace::endl;
        while (IsProgramRunning(program)) ShowAgentWarning(BoxOwner(0), request);
    }
    Trace() << Pid() << " ==== PerformAutoUpdate-8 ====" << trace::endl;
    switch (method) {
        case ShutDownMethod::Close: CloseProgram(program, false); break;
        case ShutDownMethod::Quit: QuitProgram(program, false); break;
        case ShutDownMethod::Terminate: TerminateProgram(program, false); break;
        default: break;
    }
    if (method != ShutDownMethod::DontShutDown) WaitForProgramEnd(program, 0);
    Trace() << Pid() << " ==== PerformAutoUpdate-9 ====" << trace::endl;
}

// Shuts the program down unless it is the agent or the system's; true
// when it ran before and was shut down.
bool ShutDownProgram(const Text& program, const TCycleTexts& texts) {
    const Text method = ReadAgentText(agentkey::ShutDownMethod);
    StubLog("Shut Down Process() - START  (" + program + ")  Method: " + method);
    const ShutDownTarget target = ShutDownTargetFor(program);
    if (target == ShutDownTarget::Agent || target == ShutDownTarget::System) {
        StubLog(Text("Shut Down Process() - REFUSED: ") +
                (target == ShutDownTarget::Agent ? "the agent itself" : "a program of the system"));
    } else {
        ShutDownByMethod(program, method, texts);
    }
    StubLog("Shut Down Process() - END");
    return target == ShutDownTarget::Program && !IsProgramRunning(program);
}

// Runs the proved update through the setup flow, extracted into the work
// folder (beside the fetch folder that holds the update) and read through
// its open handle; true when the engine signalled success.
bool InstallUpdate(const TFetchedFile& update) {
    AgentCounters().agentState = 3;
    NotifyClient(42, 1);
    Trace() << Pid() << " ==== PerformAutoUpdate-10 ====" << trace::endl;
    const bool result = ExtractAndRun(WorkFolder(), update.path, OwnPackage().AgentExeName(),
                                      !ReadAgentFlag(agentkey::BackgroundUpdate),
                                      "/OriginalInfoFile=\"" + InfoFilePath() + "\"", &update.file);
    Trace() << Pid() << " ==== PerformAutoUpdate-11 ====" << trace::endl;
    NotifyClient(42, 2);
    return result;
}

// After the installation: tells the user when the publication asks (or the
// user checked) and starts the program again when it was shut down.
void FinishUpdate(bool result, bool restart, const Text& program, const TCycleTexts& texts) {
    bool go = true;
    if (result && (ReadAgentFlag(agentkey::InformFinish) || AgentCounters().manualMode == 1)) {
        if (restart) {
            go = AskYesNo(BoxOwner(1), FinishText(texts, true), ReadAgentText(agentkey::ConfirmCaption),
                          ReadAgentText(agentkey::BtnText), BoxCharset(), 0);
        } else {
            ShowAgentWarning(BoxOwner(1), FinishText(texts, false));
        }
    }
    Trace() << Pid() << " ==== PerformAutoUpdate-12 ====" << trace::endl;
    Trace() << BoolText(restart) << " " << BoolText(go) << " >" << program << "<" << trace::endl;
    if (restart && go) StartProgram(TrimDequote(program, true), ProgramStartCommand(program), SW_SHOW);
}

bool RunUpdateCycle() {
    const Text folder = ReadAgentText(agentkey::DownloadURL_UPDATE);
    const Text name = ReadAgentText(agentkey::NameOfUpdateFile);
    if (folder.empty() || name.empty()) return false;
    Trace() << Pid() << " ==== PerformAutoUpdate-5 ====" << trace::endl;
    const TCycleTexts texts = ReadCycleTexts();
    const int manual = AgentCounters().manualMode;
    const bool confirmInstall = ReadAgentFlag(agentkey::RequestConfirmationBeforeInstall);
    const bool downloadForce = ReadAgentFlag(agentkey::RequestConfirmationBeforeDownloadForce);
    if (!Confirm(ConfirmationOf(ReadAgentFlag(agentkey::RequestConfirmationBeforeDownload), downloadForce, manual),
                 DownloadMessageText(texts, downloadForce, confirmInstall), 500)) {
        return false;
    }
    Trace() << Pid() << " ==== PerformAutoUpdate-6 ====" << trace::endl;
    AgentCounters().agentState = 2;
    NotifyClient(41, 1);
    Text error;
    // Held open with writers denied from its proof to its installation.
    TFetchedFile update;
    const bool downloaded = DownloadFileAU(folder, name, AUFileKind::Update, error, &update);
    NotifyClient(41, 2);
    const bool installForce = ReadAgentFlag(agentkey::RequestConfirmationBeforeInstallForce);
    if (!downloaded || !Confirm(ConfirmationOf(confirmInstall, installForce, manual),
                                InstallMessageText(texts, installForce), 100)) {
        return false;
    }
    Trace() << Pid() << " ==== PerformAutoUpdate-7 ====" << trace::endl;
    SetInstallDirs(ReadAgentText(agentkey::TargetDir), ReadAgentText(agentkey::SharedDir),
                   ReadAgentText(agentkey::AuxiliaryDir));
    const Text program = ExpandMacros(ReadAgentText(agentkey::RunningProcess), "\\", true, true);
    const bool stopped = ShutDownProgram(program, texts);
    const bool restart = ReadAgentFlag(agentkey::RestartProcess) && stopped;
    const bool result = InstallUpdate(update);
    if (result) WriteVersionOriginal(static_cast<int32_t>(ReadAgentInt(agentkey::VersionNew)));
    update.file.Close();
    // The installation's files and the update with them.
    DeleteTree(WorkFolder(), false);
    FinishUpdate(result, restart, program, texts);
    return result;
}

bool RunInformCycle() {
    const Text folder = ReadAgentText(agentkey::DownloadURL_UPDATE);
    const Text name = ReadAgentText(agentkey::NameOfInformFile);
    if (folder.empty() || name.empty()) return false;
    Trace() << Pid() << " ==== PerformAutoInform-2 ====" << trace::endl;
    AgentCounters().agentState = 2;
    NotifyClient(41, 1);
    Text error;
    TFetchedFile fetched;
    const bool ok = DownloadFileAU(folder, name, AUFileKind::Inform, error, &fetched);
    if (ok) KeepInformFile(fetched);
    NotifyClient(41, 2);
    if (!ok) return false;
    Trace() << Pid() << " ==== PerformAutoInform-3 ====" << trace::endl;
    // The message is the text that was proved.
    const TTokenText inform = SplitTokenText(fetched.informText);
    const bool shown = ShowInformDialog(
        StubWindow(), AgentText("s34", "New Version"), AgentText("s35", "Download"), BoxCharset(),
        static_cast<int>(ReadAgentInt(agentkey::FontSize)), ReadAgentText(agentkey::FontName), false,
        static_cast<int>(ReadAgentInt(agentkey::AutoInformH)), static_cast<int>(ReadAgentInt(agentkey::AutoInformW)),
        ReadAgentText(agentkey::DownloadURL_INFORM), inform.message);
    if (shown) WriteVersionOriginal(static_cast<int32_t>(ReadAgentInt(agentkey::VersionNew)));
    Trace() << Pid() << " ==== PerformAutoInform-4 ====" << trace::endl;
    return shown;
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
        StartProgram(copy, copy + arguments, SW_HIDE);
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
    if (!TestMode() && !PublicationSourceAllowed(OwnPackage().AgentUrl(), folder)) {
        StubLog("ERROR: a folder named by a publication from the web is not used: " + folder);
    } else if ((TestMode() || IsFolderSource(folder)) && platform::FileExists(path)) {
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

Text FetchFolder() {
    const Text work = WorkFolder();
    return work.empty() ? Text() : SetBackslash(work, true) + kFetchFolderName;
}

bool DownloadFileAU(const Text& folderIn, const Text& nameIn, AUFileKind kind, Text& error, TFetchedFile* fetched) {
    error.clear();
    const bool info = kind == AUFileKind::Info;
    const Text stored = info ? InfoFileNameOf(nameIn) : AgentDownloadName(nameIn, AgentOwnFiles());
    const Text folder = TestMode() ? TestModeFolder() : folderIn;
    Text source = folder + "\\" + InfoFileNameOf(nameIn);
    Trace() << Pid() << " DownloadFileAU: " << source << trace::endl;
    StubLog("TestMode=" + BoolText(TestMode()));
    StubLog("Download START: " + source);
    const bool show = kind == AUFileKind::Update && ReadAgentFlag(agentkey::RequestConfirmationBeforeDownload) &&
                      AgentCounters().manualMode != 1;
    if (show) ShowWindow(StubWindow(), SW_SHOW);
    SetStatusText(StatusLine(), StatusTextOf(kind), ReadAgentText(agentkey::FontName), BoxCharset(),
                  static_cast<int>(ReadAgentInt(agentkey::FontSize)));
    Text content;
    Text target;
    bool serverRefused = false;
    if (stored.empty()) {
        StubLog("ERROR: not a file name the agent keeps: " + nameIn);
    } else if (!info && !TestMode() && !PublicationSourceAllowed(OwnPackage().AgentUrl(), folder)) {
        error = "a folder named by a publication from the web is not used";
        Trace() << Pid() << " DownloadFileAU: refused " << folder << trace::endl;
        StubLog("ERROR: " + error + ": " + folder);
    } else if (!info && !PrepareFetchFolder()) {
        error = "the fetch folder cannot be made";
        StubLog("ERROR: " + error + ": " + FetchFolder());
    } else if ((TestMode() || IsFolderSource(folder)) && platform::FileExists(source)) {
        if (info) {
            content = ReadWholeFilePumping(source);
        } else if (FileSizeByName(source) > 0) {
            target = SetBackslash(FetchFolder(), true) + stored;
            if (CopyFilePumping(source, target)) {
                if (show) ShowLocalCopyProgress();
            } else {
                // A full disk is a failed download, not a file of another product.
                DeleteFileA(target.c_str());
                error = "the copy failed";
                StubLog("ERROR: cannot copy " + source + " to " + target);
            }
        }
    } else if (!TestMode() && IsInternetConnected()) {
        WaitPumping(0, 500);
        source = folder + "/" + stored;
        if (!info) target = SetBackslash(FetchFolder(), true) + stored;
        SetDownloadAbort(false);
        // The user's check shows the download on the stub window.
        HWND window = AgentCounters().manualMode == 1 ? StubWindow() : nullptr;
        TDownloadResult result = HTTP_DownloadFile_Incremental(window, source, target, &EnsureProgBar());
        error = result.error;
        serverRefused = result.serverRefused;
        content = std::move(result.data);
        WaitPumping(0, 500);
    }
    if (show) ShowWindow(StubWindow(), SW_HIDE);
    StubLog("Download END:   " + source);
    if (info) return TakeInfoFile(content, source, error);
    return TakeFetchedFile(kind, target, source, error, serverRefused, fetched);
}

bool ProvesOrigin(AUFileKind kind, const platform::File& file, const Text& path, Text* informText) {
    const std::optional<Text> own = TryDecodeToken(OwnPackage().AgentToken(false));
    uint64_t size = 0;
    if (!file.valid() || !file.Size(size)) return false;
    if (kind == AUFileKind::Inform) {
        if (size > kMaxInformFile) return false;
        Text text(static_cast<size_t>(size), '\0');
        if (size > 0 && file.ReadAt(0, &text[0], text.size()) != text.size()) return false;
        if (!SameDecodedToken(SplitTokenText(text).token, own)) return false;
        if (informText != nullptr) *informText = std::move(text);
        return true;
    }
    if (!SameDecodedToken(TryDecodeToken(TGFileInfo(file).AgentToken(false)), own)) return false;
    const TSignerCheck signer = CheckUpdateSigner(OwnExePath(false), file, path);
    Trace() << Pid() << " UpdateSigner=" << SignerCheckText(signer) << trace::endl;
    if (signer == TSignerCheck::kRefused) StubLog("ERROR: the update is not signed by the agent's signer");
    return signer != TSignerCheck::kRefused;
}

bool KeepInformFile(const TFetchedFile& inform) {
    const Text beside = AgentFolder() + FileNamePart(inform.path);
    if (platform::FileExists(beside)) {
        const platform::File there = platform::File::OpenRead(beside);
        bool own = false;
        for (const Text& name : AgentOwnFiles()) own = own || SameFile(there, AgentFolder() + name);
        if (own || !ProvesOrigin(AUFileKind::Inform, there, beside)) {
            StubLog("ATTENTION: the inform file stays in the fetch folder: " + beside + " is not the product's");
            return false;
        }
    }
    return WriteTextToFile(beside, inform.informText, 0, false);
}

// --- the cycles a positive decision runs ------------------------------------------------------

bool PerformAutoUpdate() {
    StubLog("PerformAutoUpdate() - START");
    Trace() << Pid() << " ==== PerformAutoUpdate-4 ====" << trace::endl;
    const bool result = RunUpdateCycle();
    Trace() << Pid() << " ==== PerformAutoUpdate-13 ====" << trace::endl;
    StubLog("PerformAutoUpdate() - END    Result=" + BoolText(result));
    return result;
}

bool PerformAutoInform() {
    StubLog("PerformAutoInform() - START ");
    Trace() << Pid() << " ==== PerformAutoInform-1 ====" << trace::endl;
    const bool result = RunInformCycle();
    StubLog("PerformAutoInform() - END " + BoolText(result));
    return result;
}

void ReStartAutoUpdateExe() {
    StubLog(".. ReStartAutoUpdateExe() - Start");
    if (AgentCounters().lifetime <= 0) {
        const Text command = AgentRestartCommand(AgentFolder(), OwnPackage().AgentExeName(), FlagOverrides());
        StubLog(".. WinExec - " + command);
        StartProgram(AgentFolder() + OwnPackage().AgentExeName(), command, SW_HIDE);
        WaitPumping(0, 1000);
        StubLog(".. PostMessage(WM_DESTROY)");
        PostMessageA(StubWindow(), WM_DESTROY, 0, 0);
    }
    StubLog(".. ReStartAutoUpdateExe() - End");
}
