// The agent's hand-over, tick, check and messages on Windows.
#include "stub/StubAU.h"

#include <cstdint>
#include <utility>

#include "net/InetHTTP.h"
#include "stub/AgentBoxes.h"
#include "stub/AgentFetch.h"
#include "stub/AgentInform.h"
#include "stub/AgentKeys.h"
#include "stub/AgentMessages.h"
#include "stub/AgentUpdate.h"
#include "stub/RunMode.h"
#include "stub/StubSetup.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Process.h"
#include "util/Utils.h"

namespace {

// The copy's window is polled every 200 ms for at most 3 s, about 15 polls.
constexpr int64_t kCopyWaitMs = 3000;
constexpr int64_t kCopyPollMs = 200;

// The running image's file name is used to name the transient copy and to tell whether this is the
// plain agent.
Text ImageName(const StubContext& ctx) { return FileNamePart(ctx.image); }

// Ends the tick however it is left.
class TickScope {
public:
    explicit TickScope(TAgentCounters& counters) : counters_(counters) {}
    // EndTick runs on every return of AgentTick once BeginTick has let the tick start, including
    // the early returns for a fetch-only tick and for a tick without a check.
    ~TickScope() { EndTick(counters_); }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    TAgentCounters& counters_;
};

// The report of PerformShot step 6 when no cycle ran.
void ReportManualCheck(StubContext& ctx, int code, const Text& downloadError) {
    Text reason;
    // The connectivity check fills reason, and the reason is moved into the report facts.
    const bool connected = IsInternetConnected(ctx.internet, &reason);
    // Made in place, in the fields' order: no text is made empty first.
    const TManualReportFacts facts{ctx.agent.testMode, connected, std::move(reason), downloadError,
                                   AgentText(ctx, "s2", ""), AgentText(ctx, "s21", ""), IsDeveloperMachine(), code};
    ctx.PidTrace() << " TestMode=" << facts.testMode << " InternetConnected=" << facts.connected
                   << trace::endl;
    const TManualReport report = ManualCheckReport(facts);
    // Only NothingToDo is shown as a warning; every other report kind is shown as an error.
    if (report.kind == ManualReportKind::NothingToDo) {
        ShowAgentWarning(ctx, BoxOwner::Untitled, report.text);
    } else {
        ShowAgentError(ctx, report.text);
    }
}

// Writes the value of an agent message of types 12 to 15.
void WriteFromMessage(const StubContext& ctx, WPARAM type, int64_t value) {
    // Intervals (12, 13) keep the low 32 bits of the value, while last times (14, 15) are
    // converted from the message's form into clock seconds. Other types are ignored.
    switch (type) {
        case 12: WriteProbeSecondsInterval(ctx, LowInt32(value)); break;
        case 13: WriteReAskSecondsInterval(ctx, LowInt32(value)); break;
        case 14: WriteProbeSecondsLast(ctx, ClockSecondsFromMessage(value)); break;
        case 15: WriteReAskSecondsLast(ctx, ClockSecondsFromMessage(value)); break;
        default: break;
    }
}

// Runs the cycle of a positive decision.
void RunPublication(StubContext& ctx) {
    // AutoInform set to 1 runs the inform cycle instead of the update, and the agent restarts only
    // after an update that reported success.
    if (ReadAgentInt(ctx, agentkey::AutoInform) == 1) {
        PerformAutoInform(ctx);
    } else if (PerformAutoUpdate(ctx)) {
        ReStartAutoUpdateExe(ctx);
    }
}

// Fetches the information file, between the client's two notifications;
// the fetch's outcome. A busy server's Retry-After moves the next check by
// the clock.
TFetchOutcome FetchInfoFile(StubContext& ctx, TClockSource clock) {
    NotifyClient(ctx, ClientNote::InfoFetch, 1);
    TFetchOutcome outcome = DownloadFileAU(ctx, ctx.package.AgentUrl(), InfoFilePath(ctx), AUFileKind::Info);
    NotifyClient(ctx, ClientNote::InfoFetch, 2);
    if (outcome.retryAfterSeconds) {
        // The sum saturates, so a huge Retry-After cannot wrap around into the past. With now 1000
        // and Retry-After 120, no check by the clock comes before 1120.
        const int64_t notBefore = SaturatingAdd(clock(), *outcome.retryAfterSeconds);
        WriteProbeSecondsNotBefore(ctx, notBefore);
        ctx.StubLog("The server asks for a break: no check by the clock before " +
                    CompanionText(notBefore, TimeSeparator()));
    }
    return outcome;
}

}  // namespace

// --- the plain agent and its transient copy -------------------------------------------

Text TransientCopyPath(const StubContext& ctx) { return AgentFolder(ctx) + "X_" + ImageName(ctx); }

void CreateAndRun_X_Exe(StubContext& ctx) {
    ctx.StubLog("CreateAndRun_X_Exe() --- Start");
    const Text zz = GetSwitchValue(ctx, "/_ZZ=");
    ctx.PidTrace() << " CreateAndRun_X_Exe-1 " << zz << trace::endl;
    // A running copy is left alone unless "/_ZZ=99" asks for a new one.
    const bool leaveRunningCopy = X_ExeIsRunning(ctx) && zz != "99";
    // Only an agent under its plain name makes a copy, so the X_ copy itself never copies itself
    // again.
    if (ctx.isAgent && !leaveRunningCopy && IsPlainAgentName(ImageName(ctx), ctx.package.AgentExeName())) {
        ctx.PidTrace() << " CreateAndRun_X_Exe-2" << trace::endl;
        const int64_t wait = GetSwitchInt(ctx, "/WAIT=", 0);
        ctx.StubLog("Wait " + IntText(wait) + " SEC");
        // /WAIT= is in seconds and is clamped so that the multiplication by 1000 cannot overflow.
        // A negative value means no wait.
        ctx.Wait(0, Clamp64(wait, 0, INT64_MAX / 1000) * 1000);
        const Text copy = TransientCopyPath(ctx);
        // FALSE lets an existing copy be overwritten.
        CopyFileA(ctx.image.c_str(), copy.c_str(), FALSE);
        ctx.StubLog("Create X_ File ");
        Text arguments;
        const Text overrides = GetSwitchValue(ctx, "/TRANSIENT=");
        // The copy receives /TRANSIENTx=, the switch that ApplyTransientSwitch reads; /DELAY= is
        // passed on as /SleepX=.
        if (!overrides.empty()) arguments += " /TRANSIENTx=" + overrides;
        const Text delay = GetSwitchValue(ctx, "/DELAY=");
        if (!delay.empty()) arguments += " /SleepX=" + delay;
        ctx.StubLog("WinExec: " + copy + arguments);
        const TFailure started = StartProgram(copy, copy + arguments, SW_HIDE).failure;
        if (started.failed()) ctx.StubLog(started.Describe());
        // The switches are posted to the copy's window: a message posted
        // before it exists would be lost, so the wait is for the window.
        if (!ctx.commandTail.empty()) {
            // The wait ends at the deadline even if the copy's window never appears.
            const int64_t deadline = NowMs() + kCopyWaitMs;
            while (!X_ExeIsRunning(ctx) && NowMs() < deadline) ctx.Wait(0, kCopyPollMs);
        }
    }
    ctx.StubLog("CreateAndRun_X_Exe() --- End");
}

bool HandleParamOK(StubContext& ctx, bool wasRunning) {
    ctx.StubLog("HandleParamOK() --- Start");
    bool result = false;
    const Text copy = TransientCopyPath(ctx);
    const bool copyExists = platform::FileExists(copy);
    // -1 means the switch is absent, so /STOP=0 still posts. Each switch is forwarded only when
    // the X_ copy exists on disk, and result is true when anything was posted.
    const int64_t stop = GetSwitchInt(ctx, "/STOP=", -1);
    if (stop >= 0 && copyExists) {
        ctx.StubLog("PostProcessMessage(wm_ShutDown) to: ", copy);
        PostProcessMessage(copy, true, wm_ShutDown, static_cast<WPARAM>(stop), 0);
        result = true;
    }
    const Text client = GetSwitchValue(ctx, "/WM_MSG=");
    if (!client.empty() && copyExists) {
        int64_t window = 0;
        int64_t message = 0;
        ParseClientSwitch(client, window, message);
        ctx.StubLog("PostProcessMessage(wm_LocalMsg) to: " + copy + " - :" + client + ":");
        PostProcessMessage(copy, true, wm_LocalMsg, static_cast<WPARAM>(window), static_cast<LPARAM>(message));
        result = true;
    }
    const int64_t test = GetSwitchInt(ctx, "/TEST=", -1);
    if (test >= 0 && copyExists) {
        ctx.StubLog("PostProcessMessage(wm_AgentMsg) to: " + copy + " - AU_PerformUpdateCycle (" + IntText(test) +
                    ")");
        // Type 31 asks the copy for an update cycle, with the test value as its argument.
        PostProcessMessage(copy, true, wm_AgentMsg, 31, static_cast<LPARAM>(test));
        // A copy that was not running before and gets a positive test also gets a lifetime of 2,
        // through the copy's HandleShutDownMessage.
        if (!wasRunning && test > 0) PostProcessMessage(copy, true, wm_ShutDown, 2, 0);
        result = true;
    }
    // The override list is applied whether or not anything was posted.
    ApplyTransientSwitch(ctx);
    ctx.StubLog("HandleParamOK() --- End");
    return result;
}

void ApplyTransientSwitch(StubContext& ctx) {
    const Text list = GetSwitchValue(ctx, "/TRANSIENTx=");
    if (!list.empty()) ApplyOverrideList(ctx.agent.overrides, list);
}

// --- the timer and the agent messages --------------------------------------------------

void AgentTimerTick(StubContext& ctx) { AgentTick(ctx, ClockSeconds); }

void AgentTick(StubContext& ctx, TClockSource clock) {
    TAgentCounters& counters = ctx.agent.counters;
    const TTickStart start = BeginTick(counters);
    // A busy tick returns before TickScope exists, so EndTick never runs for a tick that did not
    // begin.
    if (start.busy) return;
    TickScope scope(counters);
    // A fetch-only tick downloads the information file and skips the check and the font setup.
    if (start.fetchInfoOnly) {
        ctx.Trace() << "-------------- JustDownloadInfoFile ---------------" << trace::endl;
        FetchInfoFile(ctx, clock);
        return;
    }
    // Every box of the agent shows in the font its .original file names.
    ctx.boxStyle.font = AgentBoxFont(ctx);
    // Posting the quit does not end this tick, which goes on to its check.
    if (start.postQuit) PostQuitMessage(0);
    ctx.PidTrace() << " AutoUpdateTimerCount=" << counters.timerCount << trace::endl;
    if (!start.considerCheck) return;
    CheckTestMode(ctx, false);
    int status = ShotTimeStatus(ctx, clock());
    ctx.PidTrace() << " ShotTimeStatus=" << status << trace::endl;
    NoteShotTimeStatus(counters, status);
    // Declining the pre-check question sets the status to 0, so no shot is fired.
    if (AsksBeforeCheck(status, counters.manualMode, AskBeforeCheck(ctx)) && !AskPreCheckQuestion(ctx)) status = 0;
    if (status > 0) PerformShot(ctx, clock);
    EndConsideredCheck(counters);
}

int ShotTimeStatus(StubContext& ctx, int64_t now) {
    // The counters and the stored interval, last-probe and not-before seconds are handed to the
    // overload that decides.
    return ShotTimeStatus(ctx.agent.counters, ReadAgentInt(ctx, agentkey::ProbeSecondsInterval),
                          ReadAgentInt(ctx, agentkey::ProbeSecondsLast), ReadAgentInt(ctx, agentkey::ProbeSecondsNotBefore),
                          ctx.agent.testMode, now);
}

bool AskPreCheckQuestion(StubContext& ctx) {
    const bool testMode = CheckTestMode(ctx, true);
    // In test mode the question names the test folder instead of the agent's URL.
    const Text folder = testMode ? ctx.agent.testModeFolder : ctx.package.AgentUrl();
    const Text text =
        PreCheckQuestionText(AgentText(ctx, "s22", ""), AgentText(ctx, "s23", ""), AgentText(ctx, "s24", ""), folder,
                             testMode, ReadAgentText(ctx, agentkey::OriginalProgramName));
    return AskAgentQuestion(ctx, BoxOwner::Untitled, text);
}

void PerformShot(StubContext& ctx, TClockSource clock) {
    TAgentCounters& counters = ctx.agent.counters;
    ctx.PidTrace() << " Fire  " << CompanionText(clock(), TimeSeparator()) << trace::endl;
    CheckTestMode(ctx, true);
    bool performed = false;
    counters.agentState = AgentState::Checking;
    const TFetchOutcome fetched = FetchInfoFile(ctx, clock);
    // The last probe time is written whatever the fetch's outcome, so a failed fetch also moves
    // the next check by the clock.
    WriteProbeSecondsLast(ctx, clock());
    const TDecision decision = GetOkToPerformAU(ctx, fetched.ok, clock());
    if (decision.ok()) {
        ctx.PidTrace() << " ==== PerformShot-1 ====" << trace::endl;
        performed = true;
        WriteReAskSecondsLast(ctx, clock());
        // The information stamp is recorded before the cycle runs, whatever its result.
        WriteOriginalStamp(ctx, static_cast<int32_t>(ReadAgentInt(ctx, agentkey::InfoStamp)));
        RunPublication(ctx);
        ctx.PidTrace() << " ==== PerformShot-2 ====" << trace::endl;
    }
    // Only a manual check hides the window after 1 s and reports when no cycle ran.
    if (counters.manualMode != ManualMode::Active) return;
    ctx.Wait(0, 1000);
    ShowWindow(StubWindow(ctx), SW_HIDE);
    if (!performed) ReportManualCheck(ctx, decision.code, fetched.failure.detail);
}

LRESULT HandleAgentMessage(StubContext& ctx, WPARAM type, LPARAM value) {
    const TAgentMsgMeaning meaning = AgentMessageMeaning(type);
    switch (meaning.kind) {
        case AgentMsgKind::Query:
            // A query answers with the low 32 bits of the stored value.
            return static_cast<LRESULT>(LowInt32(ReadAgentInt(ctx, *meaning.key)));
        case AgentMsgKind::QueryState:
            return static_cast<LRESULT>(ctx.agent.counters.agentState);
        case AgentMsgKind::Write:
            WriteFromMessage(ctx, type, value);
            return 0;
        default:
            ApplyAgentMessage(meaning, value, ctx.agent.counters, ctx.agent.overrides);
            return 0;
    }
}

void HandleShutDownMessage(StubContext& ctx, WPARAM ticks) {
    // The tick count is clamped to 32 bits. ReStartAutoUpdateExe restarts the agent only while the
    // lifetime is 0 or less.
    ctx.agent.counters.lifetime = ClampToInt32(static_cast<INT_PTR>(ticks));
}

void HandleClientRegistration(StubContext& ctx, HWND stubWindow, WPARAM clientWindow, LPARAM clientMessage) {
    RegisterClient(ctx, reinterpret_cast<HWND>(clientWindow), static_cast<UINT>(clientMessage));
    // The client is told the agent's window and the message number it answers to.
    NotifyClient(ctx, ClientNote::AgentWindow, reinterpret_cast<LPARAM>(stubWindow));
    NotifyClient(ctx, ClientNote::AgentMessage, wm_AgentMsg);
}

// --- the decision --------------------------------------------------------------------

TDecision GetOkToPerformAU(StubContext& ctx, bool fetched, int64_t now) {
    TDecisionFacts facts;
    facts.fetched = fetched;
    facts.versionOriginal = static_cast<int32_t>(ReadAgentInt(ctx, agentkey::VersionOriginal));
    facts.versionNew = static_cast<int32_t>(ReadAgentInt(ctx, agentkey::VersionNew));
    facts.infoStamp = static_cast<int32_t>(ReadAgentInt(ctx, agentkey::InfoStamp));
    facts.originalStamp = static_cast<int32_t>(ReadAgentInt(ctx, agentkey::OriginalStamp));
    facts.now = now;
    facts.reAskSecondsLast = ReadAgentInt(ctx, agentkey::ReAskSecondsLast);
    facts.reAskSecondsInterval = ReadAgentInt(ctx, agentkey::ReAskSecondsInterval);
    facts.manual = ctx.agent.counters.manualMode == ManualMode::Active;
    facts.validVersions = ReadAgentText(ctx, agentkey::ValidVersions);
    TDecision decision;
    // The size test is handed over as a callable rather than a result, so the size query, which
    // may go over HTTP, runs only if DecisionCodeFor calls it.
    decision.code = DecisionCodeFor(facts, [&ctx] { return SizeTestPasses(ctx); });
    decision.text = DecisionText(decision.code);
    ctx.PidTrace() << " GetOkToPerformAU=" << decision.code << trace::endl;
    ctx.StubLog("GetOkToPerformAU = " + IntText(decision.code) + " - " + decision.text);
    return decision;
}

bool SizeTestPasses(StubContext& ctx) {
    const bool inform = ReadAgentInt(ctx, agentkey::AutoInform) == 1;
    const auto expected = static_cast<int32_t>(
        ReadAgentInt(ctx, inform ? agentkey::SizeOfInformFile : agentkey::SizeOfUpdateFile));
    const Text name =
        InfoFileNameOf(ReadAgentText(ctx, inform ? agentkey::NameOfInformFile : agentkey::NameOfUpdateFile));
    const bool testMode = ctx.agent.testMode;
    const Text folder = testMode ? ctx.agent.testModeFolder : ReadAgentText(ctx, agentkey::DownloadURL_UPDATE);
    // -1 stays when no size could be read: a refused folder, a missing file, or no connection.
    int32_t actual = -1;
    Text path = folder + "\\" + name;
    // Outside test mode, a folder named by the publication must be allowed beside the agent's URL;
    // otherwise nothing is read.
    if (!testMode && !PublicationSourceAllowed(ctx.package.AgentUrl(), folder)) {
        ctx.StubLog("ERROR: a folder named by a publication from the web is not used: ", folder);
    } else if ((testMode || IsFolderSource(folder)) && platform::FileExists(path)) {
        // A local or shared folder is joined with "\\", and the file size keeps its low 32 bits.
        actual = LowInt32(static_cast<int64_t>(FileSizeByName(path)));
    } else if (!testMode && IsInternetConnected(ctx.internet)) {
        // A web folder is joined with "/" and asked for the size over HTTP.
        path = folder + "/" + name;
        actual = HTTP_GetFileSize(ctx.internet, path);
        ctx.Trace() << "HTTP_GetFileSize=" << actual << "  " << path << trace::endl;
    }
    const bool passes = SizeWithinTolerance(actual, expected);
    if (!passes) {
        ctx.StubLog("  InfoSize=", IntText(expected));
        ctx.StubLog("  HttpSize=", IntText(actual));
        ctx.StubLog("  URL=", path);
    }
    return passes;
}
