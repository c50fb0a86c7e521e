// The setup flow and the engine launch, and the web download of the full
// setup that a web setup runs instead of its own package.
#include "stub/StubSetup.h"

#include "net/CommUtils.h"
#include "net/DownloadRules.h"
#include "net/InetHTTP.h"
#include "package/PackFormat.h"
#include "stub/SetupRules.h"
#include "stub/StubExtract.h"
#include "stub/StubGlob.h"
#include "text/ShellDir.h"
#include "ui/VMsgBox.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Process.h"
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
void WriteAgentFromStub(const Text& folder, const Text& agentName) {
    if (folder.empty()) return;
    const Text own = OwnExePath(false);
    const Text image = ReadFilePart(own, 0, 0);
    uint32_t date = 0;
    platform::File::OpenRead(own).ModifiedDosTime(date);
    if (!image.empty()) WriteTextToFile(SetBackslash(folder, true) + agentName, AgentImageFromStub(image), date, false);
}

// Where the full setup comes from: the folder of the web setup when a copy
// lies there (unless the package forbids it), else the package's address.
Text WebSource(const TGFileInfo& own) {
    const Text beside = OwnFolder(true) + own.WebFileName();
    if (!own.WebNoLocalCopy() && !own.WebFileName().empty() && platform::FileExists(beside)) return OwnFolder(false);
    return own.WebUrl();
}

// Asks before the download; false when the answer is not Yes.
bool ConfirmDownload(const TGFileInfo& own) {
    const Text size = SizeMBText(static_cast<double>(ParseInt64Or(own.WebSize(), 0)));
    const Text text = ReplaceAll(own.GetText("s11", kAskDownload), "<SIZE>", size);
    return AskYesNo(BoxOwner(0), text, own.GetText("Confirm", "Confirm"), own.GetText("BtnText", kDefaultButtons),
                    own.Charset(), 0);
}

// Downloads the address into the target with the window's progress; the
// client's error text.
Text DownloadFullSetup(const Text& address, const Text& target, bool hidden) {
    const int64_t start = NowMs();
    const TDownloadResult result =
        HTTP_DownloadFile_Incremental(hidden ? nullptr : StubWindow(), address, target, &EnsureProgBar());
    Trace() << "DownloadTime: " << (NowMs() - start) << " MS" << trace::endl;
    return result.error;
}


// The agent's shortcuts that a successful update may remove, read before the
// engine runs (it may rewrite the .original file). Only an agent reads
// them: a setup in a download folder must not act on files lying beside it.
struct AgentShortcuts {
    Text startUp;
    Text checkForUpdate;
};

AgentShortcuts ReadAgentShortcuts() {
    if (!ThisIs_AutoUpdateProg()) return {};
    return {ReadAgentText(agentkey::StartUpLink), ReadAgentText(agentkey::CheckforNewUpdateLink)};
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

void RemoveShortcut(const TAgentKey& request, const Text& link) {
    if (link.empty() || !ReadAgentFlag(request) || !platform::FileExists(link)) return;
    if (!IsStartMenuShortcut(link)) {
        Trace() << GetCurrentProcessId() << " RemoveShortcut " << link << " refused: no shortcut of the start menu"
                << trace::endl;
        return;
    }
    const bool removed = DeleteFileA(link.c_str()) != 0;
    Trace() << GetCurrentProcessId() << " RemoveShortcut " << link << " " << removed << trace::endl;
}

bool LaunchEngine(const Text& folder, const Text& entry, const Text& parameters, bool foreground) {
    const Text suffix = ThreadSuffix(GetCurrentThreadId());
    const Text command = EngineCommandLine(
        EngineLaunch{folder, entry, parameters, suffix, OwnExePath(false), ThisIs_AutoUpdateProg()});
    const Text program = EngineProgramPath(folder, entry);
    Trace() << GetCurrentProcessId() << " ==== WinExec(Engine.exe) >>" << command << "<<" << trace::endl;
    Trace() << GetCurrentProcessId() << " ==== Engine program >>" << program << "<<" << trace::endl;
    const AgentShortcuts shortcuts = ReadAgentShortcuts();
    const Text atomName = kCompletionAtom + suffix;
    GlobalAddAtomA(atomName.c_str());

    win::KernelHandle engine = StartProgram(program, command, foreground ? SW_SHOWNORMAL : SW_HIDE);
    ShowWindow(StubWindow(), SW_HIDE);
    WaitPumping(0, 1000);
    DWORD exitCode = 0;
    if (engine.valid()) {
        WaitForProgram(engine.get());
        if (!GetExitCodeProcess(engine.get(), &exitCode)) exitCode = 0;
    }
    SetStubExitCode(static_cast<int>(exitCode));

    WaitWhileWindowExists(kEngineDialogClass + suffix, "");
    WaitPumping(0, 1000);
    ATOM left = GlobalFindAtomA(atomName.c_str());
    if (left != 0) GlobalDeleteAtom(left);
    if (left == 0) {
        RemoveShortcut(agentkey::RemoveStartUpShortcut, shortcuts.startUp);
        RemoveShortcut(agentkey::RemoveCheckForNewUpdateShortcut, shortcuts.checkForUpdate);
    }
    return left == 0;
}

}  // namespace

void StartSetup() {
    KillTimer(StubWindow(), kHeartbeat);
    const TGFileInfo& own = OwnPackage();
    const Text agentName = own.MakeAgent() ? own.AgentExeName() : Text();
    if (own.IsWebSetup()) {
        if (!agentName.empty()) WriteAgentFromStub(WorkFolder(), agentName);
        WebDownloadSetup(WorkFolder(), WebSource(own), own.WebFileName());
    } else {
        Text source = OwnExePath(false);
        const Text firstDisk = GetSwitchValue("/SpanDiskFName1=");
        if (!firstDisk.empty()) source = firstDisk;
        const bool hidden = HasSwitch("/hide") || own.HideSetup();
        ExtractAndRun(WorkFolder(), source, agentName, !hidden, CommandTail());
    }
    DeleteTree(WorkFolder(), false);
    PostQuitMessage(0);
}

void WebDownloadSetup(const Text& workFolder, const Text& source, const Text& fileName) {
    const TGFileInfo& own = OwnPackage();
    const bool hidden = HasSwitch("/hide") || own.HideSetup();
    const Text address = WebAddress(source, fileName);
    const Text localCopy = LocalCopyPath(source, fileName);
    // The name comes from the package: it must not lead out of the folders.
    Text error = pack::IsFlatPieceName(fileName) ? Text() : Text(kBadToken);
    bool removeTarget = false;
    Text target = localCopy;
    if (error.empty() && !platform::FileExists(localCopy)) {
        SetStatusText(StatusLine(), own.GetText("s10", "Downloading File..."), own.FontName(), own.Charset(),
                      own.FontSize());
        if (own.AskBeforeDownload() && !hidden && !ConfirmDownload(own)) error = kDeclined;
        Text reason;
        if (!IsInternetConnected(&reason))
            error = own.GetText("s12", kNoConnection) + (reason.empty() ? Text() : "<P><P>" + reason);
        SetDownloadAbort(false);
        target = DownloadTarget(TempFolder(true), fileName);
        EnsureProgBar();
        if (error.empty()) error = DownloadFullSetup(address, target, hidden);
        removeTarget = error.empty();
        WaitPumping(0, 300);
        StubWindowProgress(0, 0, 10, 0, 1, Text());
        WaitPumping(0, 700);
    }
    // Opened once with writers denied: the file proved is the file extracted.
    platform::File full = error.empty() ? platform::File::OpenReadDenyWrite(target) : platform::File();
    if (error.empty() && !SameWebToken(TGFileInfo(full), own))
        error = ErrorPageMessage(Text(), ErrorPageProbe(full), address, kBadToken);
    if (error.empty()) ExtractAndRun(workFolder, target, Text(), !hidden, CommandTail(), &full);
    full.Close();
    if (removeTarget) DeleteFileA(target.c_str());
    if (!error.empty() && error != kDeclined) {
        ShowErrorMessage(BoxOwner(0), error, own.GetText("Error", "Error"), own.GetText("BtnText", kDefaultButtons),
                         own.Charset());
    }
}

bool ExtractAndRun(const Text& folder, const Text& source, const Text& agentName, bool foreground,
                   const Text& parameters, const platform::File* opened) {
    bool result = false;
    Text target = folder;
    const TGFileInfo package = opened != nullptr ? TGFileInfo(*opened) : TGFileInfo(source);
    if (package.ShowActivityBar()) ShowWindow(ActivityBar(), SW_SHOW);
    SetStatusText(StatusLine(), package.GetText("s1", "Extracting Files..."), package.FontName(), package.Charset(),
                  package.FontSize());
    if (!TempSpaceOk(target, package) && FindAltTempDrive()) target = AltTempFolder();
    Trace() << "========= ForegroundOp=" << foreground << " ==========" << trace::endl;

    if (!foreground || ConfirmTempSpace(target, package)) {
        ExtractRequest request;
        request.source = source;
        request.target = target;
        request.agentName = agentName;
        request.progress = StubWindowProgress;
        request.diskPrompt =
            package.GetText("s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue");
        request.promptTitle = package.GetText("Attention", "Attention");
        request.buttons = package.GetText("BtnText", "");
        request.charset = package.Charset();
        request.forcePrompt = ForcePromptSet();
        request.opened = opened;
        if (foreground) ShowWindow(StubWindow(), SW_SHOW);
        WaitPumping(1, 1000);
        const ExtractOutcome outcome = ExtractPackage(request);
        WaitPumping(1, 1000);
        if (outcome.checksumHeld && !outcome.engineEntry.empty()) {
            result = LaunchEngine(target, outcome.engineEntry, parameters, foreground);
        }
        if (!outcome.checksumHeld) {
            ShowErrorMessage(BoxOwner(0),
                             package.GetText("s7", "Bad CRC!<P>This indicates that your setup file might be corrupted..."),
                             package.GetText("Error", "Error"), request.buttons, request.charset);
        }
    }
    RemoveAltTempFolder();
    return result;
}

bool ConfirmTempSpace(const Text& folder, const TGFileInfo& package) {
    const TempSpaceTexts texts{
        package.GetText("s2", "Vesko will extract files to your Temp Drive (<DRIVE>)<P>"),
        package.GetText("s3", "Limited Free Space on your Temp Drive! (<DRIVE>)<P>"),
        package.GetText("s4", "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>"),
        package.GetText("s5", "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>"),
        package.GetText("s6", "<P>Continue with Setup?<P>")};
    const Text text = TempSpaceNotice(texts, folder, package.InformTempDrive(), package.GetRequiredSpace(folder),
                                      DiskFreeBytes(folder));
    if (text.empty()) return true;
    return AskYesNo(BoxOwner(0), text, package.GetText("Confirm", "Confirm"), package.GetText("BtnText", ""),
                    package.Charset(), 0);
}

bool TempSpaceOk(const Text& folder, const TGFileInfo& package) {
    const double need = package.GetRequiredSpace(folder);
    return need < DiskFreeBytes(folder) && platform::FolderExists(RemoveBackslash(folder));
}

bool ForcePromptSet() { return RegReadString(kForcePromptKey, "ForcePrompt", "0") == "1"; }

win::KernelHandle StartProgram(const Text& application, const Text& commandLine, int showMode) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION info = {};
    Text command = commandLine;  // CreateProcessA may write into it
    if (!CreateProcessA(application.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        Trace() << GetCurrentProcessId() << " StartProgram: " << application << " did not start: " << LastErrorText()
                << trace::endl;
        return win::KernelHandle();
    }
    CloseHandle(info.hThread);
    return win::KernelHandle(info.hProcess);
}

void WaitForProgram(HANDLE process) {
    DWORD code = 0;
    do {
        WaitPumping(0, 500);
    } while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE);
}

void HandOverToCdCopy() {
    const Text own = OwnExePath(false);
    const Text work = WorkFolder();
    if (work.empty()) return;
    const Text copy = SetBackslash(work, true) + "Y_" + FileNamePart(own);
    CopyFileA(own.c_str(), copy.c_str(), FALSE);
    const Text parameters = CommandTail() + " /SpanCdLvl=2 /SpanDiskFName1=\"" + own + ".001\"" +
                            " /OriginExe=\"" + own + "\"";
    StartProgram(copy, copy + " " + Trim(parameters), SW_HIDE);  // not waited for: this stage ends now
}
