// The setup flow and the engine launch, and the web download of the full
// setup that a web setup runs instead of its own package.
#include "stub/StubSetup.h"

#include <optional>
#include <utility>

#include "net/CommUtils.h"
#include "net/DownloadRules.h"
#include "net/InetHTTP.h"
#include "package/PackFormat.h"
#include "stub/SetupRules.h"
#include "stub/StubExtract.h"
#include "stub/StubGlob.h"
#include "text/ShellDir.h"
#include "ui/VMsgBox.h"
#include "util/Crypto.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Process.h"
#include "util/Trust.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

constexpr char kForcePromptKey[] = "HKEY_CURRENT_USER\\Software\\Halvorn\\Vesko\\SpanDisk";
constexpr char kDefaultButtons[] = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
constexpr char kDeclined[] = "!";  // the user answered No: nothing more is said
constexpr char kBadToken[] = "Bad Secret Token!";
constexpr char kAskDownload[] =
    "<b>INTERNET DOWNLOAD</b><p><p>Vesko will download the Setup File from the Internet...<p>Please make sure your "
    "Internet connection is properly set.<p><p>Continue with Setup?<p><P>Size: <SIZE> MB<P>";
constexpr char kNoConnection[] = "No valid Internet Connection.<p>Can not Download File!";

// The agent program made from the web setup itself, with its date.
void WriteAgentFromStub(StubContext& ctx, const Text& folder, const Text& agentName) {
    if (folder.empty()) return;
    const Text image = ReadFilePart(ctx.image, 0, 0);
    uint32_t date = 0;
    platform::File::OpenRead(ctx.image).ModifiedDosTime(date);
    if (image.empty()) return;
    const TFailure written =
        WriteTextToFile(SetBackslash(folder, true) + agentName, AgentImageFromStub(image), date, false);
    if (written.failed()) ctx.PidTrace() << " " << written.Describe() << trace::endl;
}

// Where the full setup comes from: the folder of the web setup when a copy
// lies there (unless the package forbids it), else the package's address.
Text WebSource(const StubContext& ctx) {
    const TGFileInfo& own = ctx.package;
    const Text beside = ImageFolder(ctx, true) + own.WebFileName();
    if (!own.WebNoLocalCopy() && !own.WebFileName().empty() && platform::FileExists(beside))
        return ImageFolder(ctx, false);
    return own.WebUrl();
}

// Beyond its token: a web setup that pins its full setup takes only the file
// of that SHA-256 (a pin it cannot check refuses), and a signed web setup
// only a full setup signed by the same certificate. Read through the handle
// the extraction then reads.
bool FullSetupProves(StubContext& ctx, const platform::File& full, const Text& path) {
    const Text pin = ctx.package.WebSha256();
    if (!pin.empty()) {
        const std::optional<crypto::TDigest> expected = crypto::ParseDigestHex(pin);
        uint64_t size = 0;
        const std::optional<crypto::TDigest> actual =
            expected && full.Size(size) ? crypto::Sha256OfFile(full, size, [] { PumpMessages(0); }) : std::nullopt;
        if (!actual || *actual != *expected) {
            ctx.PidTrace() << " WebDownloadSetup: the full setup's SHA-256 is not the pinned one" << trace::endl;
            return false;
        }
    }
    if (CheckUpdateSigner(ctx.image, full, path) == TSignerCheck::kRefused) {
        ctx.PidTrace() << " WebDownloadSetup: the full setup is not signed by the web setup's signer"
                       << trace::endl;
        return false;
    }
    return true;
}

// Asks before the download; false when the answer is not Yes.
bool ConfirmDownload(const StubContext& ctx) {
    const TPackTexts& texts = ctx.texts;
    const Text size = SizeMBText(static_cast<double>(ParseInt64Or(ctx.package.WebSize(), 0)));
    const Text text = ReplaceAll(texts.GetText("s11", kAskDownload), "<SIZE>", size);
    return AskYesNo(ctx.boxStyle, BoxOwner::Titled, text, texts.GetText("Confirm", "Confirm"),
                    texts.GetText("BtnText", kDefaultButtons), texts.Charset(), 0);
}

// Downloads the address into the target with the window's progress, at
// the line's speed (the user waits for it, shown or hidden); the text a
// user reads when it failed.
Text DownloadFullSetup(StubContext& ctx, const Text& address, const Text& target, bool hidden) {
    const int64_t start = NowMs();
    TDownloadOptions options;
    options.pace.kind = TPaceKind::Line;
    const TDownloadResult result = HTTP_DownloadFile_Incremental(
        ctx.internet, hidden ? nullptr : StubWindow(ctx), address, target, &EnsureProgBar(ctx), options);
    ctx.Trace() << "DownloadTime: " << (NowMs() - start) << " MS" << trace::endl;
    if (result.resumedFrom > 0 || result.resumes > 0)
        ctx.PidTrace() << " DownloadResumed: " << static_cast<int64_t>(result.resumedFrom)
                       << " bytes of an earlier run kept, " << result.resumes << " breaks resumed" << trace::endl;
    if (result.failure.failed()) ctx.PidTrace() << " " << result.failure.Describe() << trace::endl;
    return result.failure.detail;
}

// The agent's shortcuts that a successful update may remove, read before the
// engine runs (it may rewrite the .original file). Only an agent reads
// them: a setup in a download folder must not act on files lying beside it.
struct AgentShortcuts {
    Text startUp;
    Text checkForUpdate;
};

AgentShortcuts ReadAgentShortcuts(const StubContext& ctx) {
    if (!ctx.isAgent) return {};
    return {ReadAgentText(ctx, agentkey::StartUpLink), ReadAgentText(ctx, agentkey::CheckforNewUpdateLink)};
}

// The names come from the .original file, which a publication's engine
// writes: only a shortcut in the start menu or a start-up folder is ever
// removed, judged on its full long path (no short name or "..").
bool IsStartMenuShortcut(const Text& link) {
    const Text path = LongFullPath(link);
    if (!EndsWith(".lnk", path, true)) return false;
    for (const Text& folder : {UserStartMenuDir(false), AllUsersStartMenuDir(false), UserStartUpDir(false),
                               AllUsersStartUpDir(false)}) {
        if (IsInsideFolder(path, LongFullPath(folder))) return true;
    }
    return false;
}

void RemoveShortcut(StubContext& ctx, const TAgentKey& request, const Text& link) {
    if (link.empty() || !ReadAgentFlag(ctx, request) || !platform::FileExists(link)) return;
    if (!IsStartMenuShortcut(link)) {
        ctx.PidTrace() << " RemoveShortcut " << link << " refused: no shortcut of the start menu"
                       << trace::endl;
        return;
    }
    const bool removed = DeleteFileA(link.c_str()) != 0;
    ctx.PidTrace() << " RemoveShortcut " << link << " " << removed << trace::endl;
}

// The completion atom: added before the engine starts, removed by an engine
// that completed. Looked up by its name, never kept by number: once the
// engine has removed it, its number may name another atom.
class TCompletionAtom {
public:
    explicit TCompletionAtom(Text name) : name_(std::move(name)) { GlobalAddAtomA(name_.c_str()); }
    ~TCompletionAtom() {
        if (!name_.empty()) (void)Completed();
    }
    TCompletionAtom(const TCompletionAtom&) = delete;
    TCompletionAtom& operator=(const TCompletionAtom&) = delete;

    // True when the engine removed the atom; else removes it. Asked once.
    bool Completed() {
        const ATOM left = GlobalFindAtomA(name_.c_str());
        if (left != 0) GlobalDeleteAtom(left);
        name_.clear();
        return left == 0;
    }

private:
    Text name_;
};

bool LaunchEngine(StubContext& ctx, const Text& folder, const Text& entry, const Text& parameters, bool foreground) {
    const Text suffix = ThreadSuffix(GetCurrentThreadId());
    const Text command =
        EngineCommandLine(EngineLaunch{folder, entry, parameters, suffix, ctx.image, ctx.isAgent});
    const Text program = EngineProgramPath(folder, entry);
    ctx.PidTrace() << " ==== WinExec(Engine.exe) >>" << command << "<<" << trace::endl;
    ctx.PidTrace() << " ==== Engine program >>" << program << "<<" << trace::endl;
    const AgentShortcuts shortcuts = ReadAgentShortcuts(ctx);
    TCompletionAtom atom(kCompletionAtom + suffix);

    const TStartedProgram engine = StartProgram(program, command, foreground ? SW_SHOWNORMAL : SW_HIDE);
    if (engine.failure.failed()) ctx.PidTrace() << " " << engine.failure.Describe() << trace::endl;
    ShowWindow(StubWindow(ctx), SW_HIDE);
    ctx.Wait(0, 1000);
    DWORD exitCode = 0;
    if (engine.process.valid()) {
        WaitForProgram(ctx, engine.process.process.get());
        if (!GetExitCodeProcess(engine.process.process.get(), &exitCode)) exitCode = 0;
    }
    ctx.exitCode = static_cast<int>(exitCode);

    WaitWhileWindowExists(kEngineDialogClass + suffix, "");
    ctx.Wait(0, 1000);
    const bool completed = atom.Completed();
    if (completed) {
        RemoveShortcut(ctx, agentkey::RemoveStartUpShortcut, shortcuts.startUp);
        RemoveShortcut(ctx, agentkey::RemoveCheckForNewUpdateShortcut, shortcuts.checkForUpdate);
    }
    return completed;
}

}  // namespace

void StartSetup(StubContext& ctx) {
    KillTimer(StubWindow(ctx), kHeartbeat);
    const TGFileInfo& own = ctx.package;
    const Text agentName = own.MakeAgent() ? own.AgentExeName() : Text();
    if (own.IsWebSetup()) {
        if (!agentName.empty()) WriteAgentFromStub(ctx, WorkFolder(ctx), agentName);
        WebDownloadSetup(ctx, WorkFolder(ctx), WebSource(ctx), own.WebFileName());
    } else {
        Text source = ctx.image;
        const Text firstDisk = GetSwitchValue(ctx, "/SpanDiskFName1=");
        if (!firstDisk.empty()) source = firstDisk;
        const bool hidden = HasSwitch(ctx, "/hide") || own.HideSetup();
        ExtractAndRun(ctx, WorkFolder(ctx), source, agentName, !hidden, ctx.commandTail);
    }
    DeleteTree(WorkFolder(ctx), false);
    PostQuitMessage(0);
}

void WebDownloadSetup(StubContext& ctx, const Text& workFolder, const Text& source, const Text& fileName) {
    const TPackTexts& texts = ctx.texts;
    const bool hidden = HasSwitch(ctx, "/hide") || ctx.package.HideSetup();
    const Text address = WebAddress(source, fileName);
    const Text localCopy = LocalCopyPath(source, fileName);
    // The name comes from the package: it must not lead out of the folders.
    Text error = pack::IsFlatPieceName(fileName) ? Text() : Text(kBadToken);
    bool removeTarget = false;
    Text target = localCopy;
    if (error.empty() && !platform::FileExists(localCopy)) {
        SetStatusText(ctx, StatusLine(ctx), texts.GetText("s10", "Downloading File..."), texts.FontName(),
                      texts.Charset(), texts.FontSize());
        if (ctx.package.AskBeforeDownload() && !hidden && !ConfirmDownload(ctx)) error = kDeclined;
        Text reason;
        if (!IsInternetConnected(ctx.internet, &reason))
            error = texts.GetText("s12", kNoConnection) + (reason.empty() ? Text() : "<P><P>" + reason);
        ctx.internet.SetAbort(false);
        target = DownloadTarget(TempFolder(true), fileName);
        EnsureProgBar(ctx);
        if (error.empty()) error = DownloadFullSetup(ctx, address, target, hidden);
        removeTarget = error.empty();
        ctx.Wait(0, 300);
        StubProgressProc(ctx, ProgressMode::Range, 0, 10, 0, 1);
        ctx.Wait(0, 700);
    }
    // Opened once with writers denied: the file proved is the file extracted.
    platform::File full = error.empty() ? platform::File::OpenReadDenyWrite(target) : platform::File();
    if (error.empty() && !SameWebToken(TGFileInfo(full), ctx.package))
        error = ErrorPageMessage(Text(), ErrorPageProbe(full), address, kBadToken);
    if (error.empty() && !FullSetupProves(ctx, full, target)) error = kBadToken;
    if (error.empty()) ExtractAndRun(ctx, workFolder, target, Text(), !hidden, ctx.commandTail, &full);
    full.Close();
    if (removeTarget) DeleteFileA(target.c_str());
    if (!error.empty() && error != kDeclined) {
        ShowErrorMessage(ctx.boxStyle, BoxOwner::Titled, error, texts.GetText("Error", "Error"),
                         texts.GetText("BtnText", kDefaultButtons), texts.Charset());
    }
}

bool ExtractAndRun(StubContext& ctx, const Text& folder, const Text& source, const Text& agentName, bool foreground,
                   const Text& parameters, const platform::File* opened) {
    const TPackTexts& texts = ctx.texts;
    bool result = false;
    Text target = folder;
    const TGFileInfo package = opened != nullptr ? TGFileInfo(*opened) : TGFileInfo(source);
    if (package.ShowActivityBar()) ShowWindow(ActivityBar(ctx), SW_SHOW);
    SetStatusText(ctx, StatusLine(ctx), texts.GetText("s1", "Extracting Files..."), texts.FontName(), texts.Charset(),
                  texts.FontSize());
    if (!TempSpaceOk(target, package) && FindAltTempDrive(ctx)) target = AltTempFolder(ctx);
    ctx.Trace() << "========= ForegroundOp=" << foreground << " ==========" << trace::endl;

    if (!foreground || ConfirmTempSpace(ctx, target, package)) {
        // Made in place, in the fields' order: no text is made empty first.
        const ExtractRequest request{
            source,
            target,
            agentName,
            texts.GetText("s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue"),
            texts.GetText("Attention", "Attention"),
            texts.GetText("BtnText", ""),
            texts.Charset(),
            ForcePromptSet(),
            opened};
        if (foreground) ShowWindow(StubWindow(ctx), SW_SHOW);
        ctx.Wait(1, 1000);
        const ExtractOutcome outcome = ExtractPackage(ctx, request);
        ctx.Wait(1, 1000);
        if (outcome.checksumHeld && !outcome.engineEntry.empty()) {
            result = LaunchEngine(ctx, target, outcome.engineEntry, parameters, foreground);
        }
        if (!outcome.checksumHeld) {
            ShowErrorMessage(ctx.boxStyle, BoxOwner::Titled,
                             texts.GetText("s7", "Bad CRC!<P>This indicates that your setup file might be corrupted..."),
                             texts.GetText("Error", "Error"), request.buttons, request.charset);
        }
    }
    RemoveAltTempFolder(ctx);
    return result;
}

bool ConfirmTempSpace(StubContext& ctx, const Text& folder, const TGFileInfo& package) {
    const TPackTexts& texts = ctx.texts;
    const TempSpaceTexts notice{
        texts.GetText("s2", "Vesko will extract files to your Temp Drive (<DRIVE>)<P>"),
        texts.GetText("s3", "Limited Free Space on your Temp Drive! (<DRIVE>)<P>"),
        texts.GetText("s4", "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>"),
        texts.GetText("s5", "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>"),
        texts.GetText("s6", "<P>Continue with Setup?<P>")};
    const Text text = TempSpaceNotice(notice, folder, package.InformTempDrive(), package.GetRequiredSpace(folder),
                                      DiskFreeBytes(folder));
    if (text.empty()) return true;
    return AskYesNo(ctx.boxStyle, BoxOwner::Titled, text, texts.GetText("Confirm", "Confirm"),
                    texts.GetText("BtnText", ""), texts.Charset(), 0);
}

bool TempSpaceOk(const Text& folder, const TGFileInfo& package) {
    const double need = package.GetRequiredSpace(folder);
    return need < DiskFreeBytes(folder) && platform::FolderExists(RemoveBackslash(folder));
}

bool ForcePromptSet() { return RegReadString(kForcePromptKey, "ForcePrompt", "0") == "1"; }

TStartedProgram StartProgram(const Text& application, const Text& commandLine, int showMode) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION info = {};
    Text command = commandLine;  // CreateProcessA may write into it
    TStartedProgram started;
    if (!CreateProcessA(application.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        const DWORD error = GetLastError();
        started.failure = Failure(FailureCode::ProgramNotStarted,
                                  "StartProgram: " + application + " did not start: " + SystemErrorText(error), error);
        return started;
    }
    started.process = win::ProcessInformation(info);
    return started;
}

void WaitForProgram(StubContext& ctx, HANDLE process) {
    DWORD code = 0;
    do {
        ctx.Wait(0, 500);
    } while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE);
}

void HandOverToCdCopy(StubContext& ctx) {
    const Text work = WorkFolder(ctx);
    if (work.empty()) return;
    const Text copy = SetBackslash(work, true) + "Y_" + FileNamePart(ctx.image);
    CopyFileA(ctx.image.c_str(), copy.c_str(), FALSE);
    const Text parameters = ctx.commandTail + " /SpanCdLvl=2 /SpanDiskFName1=\"" + ctx.image + ".001\"" +
                            " /OriginExe=\"" + ctx.image + "\"";
    // Not waited for: this stage ends now.
    const TStartedProgram second = StartProgram(copy, copy + " " + Trim(parameters), SW_HIDE);
    if (second.failure.failed()) ctx.PidTrace() << " " << second.failure.Describe() << trace::endl;
}
