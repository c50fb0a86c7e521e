// The update cycle and the agent's restart.
#include "stub/AgentUpdate.h"

#include <windows.h>

#include "stub/AgentBoxes.h"
#include "stub/AgentCycles.h"
#include "stub/AgentFetch.h"
#include "stub/AgentKeys.h"
#include "stub/AgentOverrides.h"
#include "stub/StubSetup.h"
#include "text/Common.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Process.h"
#include "util/Utils.h"

namespace {

void Step(StubContext& ctx, int step) { TraceStep(ctx, "PerformAutoUpdate", step); }

// Tells or asks before downloading or installing; true to go on. A message
// shown is followed by the pause the cycle keeps after it.
bool Confirm(StubContext& ctx, Confirmation kind, const Text& text, int64_t pauseMs) {
    if (kind == Confirmation::None) return true;
    bool go = true;
    if (kind == Confirmation::Notice) {
        ShowAgentWarning(ctx, BoxOwner::NoClose, text);
    } else {
        go = AskAgentQuestion(ctx, BoxOwner::Titled, text);
    }
    ctx.Wait(0, pauseMs);
    return go;
}

// Whom "RunningProcess" names. The agent and the system's programs are left
// alone: shutting either down would end the update or the user's session.
ShutDownTarget ShutDownTargetFor(const StubContext& ctx, const Text& program) {
    TShutDownFacts facts;
    facts.processId = FindProgramProcess(TrimDequote(program, true), false);
    facts.ownProcessId = GetCurrentProcessId();
    facts.imagePath = facts.processId != 0 ? ProcessImagePath(facts.processId) : Text();
    facts.agentPaths.push_back(ctx.image);
    facts.agentPaths.push_back(AgentFolder(ctx) + ctx.package.AgentExeName());
    facts.windowsFolder = WindowsFolder(false);
    return ShutDownTargetOf(facts);
}

void ShutDownByMethod(StubContext& ctx, const Text& program, const Text& methodText, const TCycleTexts& texts) {
    const ShutDownMethod method = ShutDownMethodOf(methodText);
    if (method == ShutDownMethod::IssueMessageBox) {
        const Text request = CloseRequestText(texts, program);
        ctx.Trace() << "s1=" << request << "<" << trace::endl;
        while (IsProgramRunning(program)) ShowAgentWarning(ctx, BoxOwner::Titled, request);
    }
    Step(ctx, 8);
    switch (method) {
        case ShutDownMethod::Close: CloseProgram(program, false); break;
        case ShutDownMethod::Quit: QuitProgram(program, false); break;
        case ShutDownMethod::Terminate: TerminateProgram(program, false); break;
        default: break;
    }
    if (method != ShutDownMethod::DontShutDown) WaitForProgramEnd(program, 0);
    Step(ctx, 9);
}

// Shuts the program down unless it is the agent or the system's; true
// when it ran before and was shut down.
bool ShutDownProgram(StubContext& ctx, const Text& program, const TCycleTexts& texts) {
    const Text method = ReadAgentText(ctx, agentkey::ShutDownMethod);
    ctx.StubLog("Shut Down Process() - START  (" + program + ")  Method: " + method);
    const ShutDownTarget target = ShutDownTargetFor(ctx, program);
    if (target == ShutDownTarget::Agent || target == ShutDownTarget::System) {
        ctx.StubLog(Text("Shut Down Process() - REFUSED: ") +
                    (target == ShutDownTarget::Agent ? "the agent itself" : "a program of the system"));
    } else {
        ShutDownByMethod(ctx, program, method, texts);
    }
    ctx.StubLog("Shut Down Process() - END");
    return target == ShutDownTarget::Program && !IsProgramRunning(program);
}

// Runs the proved update through the setup flow, extracted into the work
// folder (beside the fetch folder that holds the update) and read through
// its open handle; true when the engine signalled success.
bool InstallUpdate(StubContext& ctx, const TFetchedFile& update) {
    ctx.agent.counters.agentState = AgentState::Installing;
    NotifyClient(ctx, ClientNote::Install, 1);
    Step(ctx, 10);
    const bool result =
        ExtractAndRun(ctx, WorkFolder(ctx), update.path, ctx.package.AgentExeName(),
                      !ReadAgentFlag(ctx, agentkey::BackgroundUpdate),
                      "/OriginalInfoFile=\"" + InfoFilePath(ctx) + "\"", &update.file);
    Step(ctx, 11);
    NotifyClient(ctx, ClientNote::Install, 2);
    return result;
}

// After the installation: tells the user when the publication asks (or the
// user checked) and starts the program again when it was shut down.
void FinishUpdate(StubContext& ctx, bool result, bool restart, const Text& program, const TCycleTexts& texts) {
    bool go = true;
    if (result &&
        (ReadAgentFlag(ctx, agentkey::InformFinish) || ctx.agent.counters.manualMode == ManualMode::Active)) {
        if (restart) {
            go = AskAgentQuestion(ctx, BoxOwner::Untitled, FinishText(texts, true));
        } else {
            ShowAgentWarning(ctx, BoxOwner::Untitled, FinishText(texts, false));
        }
    }
    Step(ctx, 12);
    ctx.Trace() << BoolText(restart) << " " << BoolText(go) << " >" << program << "<" << trace::endl;
    if (restart && go) {
        const TFailure started = StartProgram(TrimDequote(program, true), ProgramStartCommand(program), SW_SHOW).failure;
        if (started.failed()) ctx.PidTrace() << " " << started.Describe() << trace::endl;
    }
}

// The folders and the origin that "RunningProcess" may name.
TMacroFacts RunningProcessFacts(const StubContext& ctx) {
    TMacroFacts facts = ctx.macros;
    facts.installDir = ReadAgentText(ctx, agentkey::TargetDir);
    facts.commonDir = ReadAgentText(ctx, agentkey::SharedDir);
    facts.auxDir = ReadAgentText(ctx, agentkey::AuxiliaryDir);
    return facts;
}

bool RunUpdateCycle(StubContext& ctx) {
    const Text folder = ReadAgentText(ctx, agentkey::DownloadURL_UPDATE);
    const Text name = ReadAgentText(ctx, agentkey::NameOfUpdateFile);
    if (folder.empty() || name.empty()) return false;
    Step(ctx, 5);
    const TCycleTexts texts = ReadCycleTexts(ctx);
    const ManualMode manual = ctx.agent.counters.manualMode;
    const bool confirmInstall = ReadAgentFlag(ctx, agentkey::RequestConfirmationBeforeInstall);
    const bool downloadForce = ReadAgentFlag(ctx, agentkey::RequestConfirmationBeforeDownloadForce);
    if (!Confirm(ctx,
                 ConfirmationOf(ReadAgentFlag(ctx, agentkey::RequestConfirmationBeforeDownload), downloadForce, manual),
                 DownloadMessageText(texts, downloadForce, confirmInstall), 500)) {
        return false;
    }
    Step(ctx, 6);
    ctx.agent.counters.agentState = AgentState::Downloading;
    NotifyClient(ctx, ClientNote::Download, 1);
    // Held open with writers denied from its proof to its installation.
    TFetchedFile update;
    const bool downloaded = DownloadFileAU(ctx, folder, name, AUFileKind::Update, &update).ok;
    NotifyClient(ctx, ClientNote::Download, 2);
    const bool installForce = ReadAgentFlag(ctx, agentkey::RequestConfirmationBeforeInstallForce);
    if (!downloaded || !Confirm(ctx, ConfirmationOf(confirmInstall, installForce, manual),
                                InstallMessageText(texts, installForce), 100)) {
        return false;
    }
    Step(ctx, 7);
    const Text program =
        ExpandMacros(RunningProcessFacts(ctx), ReadAgentText(ctx, agentkey::RunningProcess), "\\", true, true);
    const bool stopped = ShutDownProgram(ctx, program, texts);
    const bool restart = ReadAgentFlag(ctx, agentkey::RestartProcess) && stopped;
    const bool result = InstallUpdate(ctx, update);
    if (result) WriteVersionOriginal(ctx, static_cast<int32_t>(ReadAgentInt(ctx, agentkey::VersionNew)));
    update.file.Close();
    // The installation's files and the update with them.
    DeleteTree(WorkFolder(ctx), false);
    FinishUpdate(ctx, result, restart, program, texts);
    return result;
}

}  // namespace

bool PerformAutoUpdate(StubContext& ctx) {
    ctx.StubLog("PerformAutoUpdate() - START");
    Step(ctx, 4);
    const bool result = RunUpdateCycle(ctx);
    Step(ctx, 13);
    ctx.StubLog("PerformAutoUpdate() - END    Result=", BoolText(result));
    return result;
}

void ReStartAutoUpdateExe(StubContext& ctx) {
    ctx.StubLog(".. ReStartAutoUpdateExe() - Start");
    if (ctx.agent.counters.lifetime <= 0) {
        const Text command = AgentRestartCommand(AgentFolder(ctx), ctx.package.AgentExeName(), ctx.agent.overrides);
        ctx.StubLog(".. WinExec - ", command);
        const TFailure started =
            StartProgram(AgentFolder(ctx) + ctx.package.AgentExeName(), command, SW_HIDE).failure;
        if (started.failed()) ctx.StubLog(".. ", started.Describe());
        ctx.Wait(0, 1000);
        ctx.StubLog(".. PostMessage(WM_DESTROY)");
        PostMessageA(StubWindow(ctx), WM_DESTROY, 0, 0);
    }
    ctx.StubLog(".. ReStartAutoUpdateExe() - End");
}
