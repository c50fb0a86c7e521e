// The agent's fetch: source, copy or download, and the proof of origin.
#include "stub/AgentFetch.h"

#include <windows.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "net/CommUtils.h"
#include "net/DownloadRules.h"
#include "net/InetHTTP.h"
#include "package/PackX.h"
#include "stub/AgentBoxes.h"
#include "stub/AgentCycles.h"
#include "stub/AgentKeys.h"
#include "stub/AgentPublication.h"
#include "util/BlockCopy.h"
#include "util/ByteBuffer.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Trust.h"
#include "util/Utils.h"

namespace {

// Files are moved in blocks, with the window served between them.
constexpr size_t kPumpBlock = size_t{1} << 20;
constexpr char kBadToken[] = "Bad Secret Token!";
constexpr char kFetchFolderName[] = "AU_FETCH";

void ServeWindow() { PumpMessages(0); }

// The whole file, read in blocks while the window is served; false (with
// nothing in out) when it cannot be read in full or does not fit in memory.
bool ReadWholeFilePumping(const Text& path, TByteBuffer& out) {
    const platform::File file = platform::File::OpenRead(path);
    uint64_t size = 0;
    out.Resize(0);
    if (!file.valid() || !file.Size(size) || size > SIZE_MAX || !out.Resize(static_cast<size_t>(size))) return false;
    if (ReadInBlocks(file, 0, out.size(), out.data(), kPumpBlock, ServeWindow)) return true;
    out.Resize(0);
    return false;
}

// Replaces the file with the bytes, in blocks while the window is served.
void WriteWholeFilePumping(const Text& path, std::string_view content) {
    platform::File file = platform::File::Create(path);
    if (file.valid()) WriteInBlocks(file, content.data(), content.size(), kPumpBlock, ServeWindow);
}

// Copies the file in blocks while the window is served, replacing the
// target; a large update never has to fit in memory.
bool CopyFilePumping(const Text& source, const Text& target) {
    const platform::File in = platform::File::OpenRead(source);
    platform::File out = platform::File::Create(target);
    uint64_t size = 0;
    return in.valid() && out.valid() && in.Size(size) && CopyBlocks(in, 0, size, out, kPumpBlock, ServeWindow);
}

// The files in the agent folder that a fetched file must never replace.
std::vector<Text> AgentOwnFiles(const StubContext& ctx) {
    const Text agent = ctx.package.AgentExeName();
    return {agent, "X_" + agent, ChangeFileExt("X_" + agent, ".log"), ctx.package.InfoFileName(),
            ctx.package.OriginalFileName()};
}

Text StatusTextOf(const StubContext& ctx, AUFileKind kind) {
    switch (kind) {
        case AUFileKind::Info: return AgentText(ctx, "s31", "Downloading INFO File...");
        case AUFileKind::Update: return AgentText(ctx, "s32", "Downloading UPDATE File...");
        case AUFileKind::Inform: return AgentText(ctx, "s33", "Downloading INFORM File...");
    }
    return Text();
}

// A copy from a folder shows ten steps on the window, as a download would.
void ShowLocalCopyProgress(StubContext& ctx) {
    StubProgressProc(ctx, ProgressMode::Range, 0, 10, 0, 1);
    for (int i = 0; i < 10; ++i) {
        StubProgressProc(ctx, ProgressMode::Step, 0, 0, 0, 0);
        ctx.Wait(0, 300);
    }
    StubProgressProc(ctx, ProgressMode::Range, 0, 0, 0, 0);
}

// The detached signature beside the information file, from where the file
// came; nullopt when there is none or it is too large to be one.
std::optional<std::string> FetchSignature(StubContext& ctx, bool fromFolder, const Text& source) {
    const Text path = source + publication::kSignatureSuffix;
    if (fromFolder) {
        const platform::File file = platform::File::OpenRead(path);
        uint64_t size = 0;
        if (!file.valid() || !file.Size(size) || size > publication::kMaxSignatureFile) return std::nullopt;
        std::string bytes(static_cast<size_t>(size), '\0');
        if (size > 0 && file.ReadAt(0, &bytes[0], bytes.size()) != bytes.size()) return std::nullopt;
        return bytes;
    }
    TDownloadResult result = HTTP_DownloadFile_Incremental(ctx.internet, nullptr, path, Text(), nullptr);
    if (result.failure.failed() || result.data.size() > publication::kMaxSignatureFile) return std::nullopt;
    return std::move(result.data);
}

// A keyed product's information file replaces the stored one only when it
// carries the publisher's signature; otherwise the stored one stays and the
// fetch counts as failed.
bool TakeSignedInfoFile(StubContext& ctx, std::string_view content, const Text& source, bool fromFolder,
                        TFailure& failure) {
    if (!failure.failed() && content.empty()) failure = Failure(FailureCode::NothingFetched, "nothing arrived");
    if (!failure.failed()) failure = ProveInformationFile(ctx, content, FetchSignature(ctx, fromFolder, source));
    if (failure.failed()) {
        ctx.PidTrace() << " DownloadFileAU: " << failure.Describe() << trace::endl;
        ctx.StubLog("ERROR: the information file is not taken, the stored one stays: ", failure.detail);
        return false;
    }
    WriteWholeFilePumping(InfoFilePath(ctx), content);
    return true;
}

// What the web's answer told beyond its bytes.
struct TWebAnswer {
    bool notModified = false;
    std::optional<int64_t> retryAfterSeconds;
    Text lastModified;
    Text etag;
};

// The information file just fetched: written beside the agent, also when
// empty; it counts when it is not empty and no web server's error page.
bool TakeInfoFile(StubContext& ctx, std::string_view content, const Text& source, bool fromFolder, TFailure& failure) {
    if (!failure.failed() && !content.empty()) {
        const Text page = ErrorPageMessage(Text(), Text(content.substr(0, kErrorPageProbe)), source, Text());
        if (!page.empty()) failure = Failure(FailureCode::ServerRefused, page);
    }
    if (IsKeyedProduct(ctx)) return TakeSignedInfoFile(ctx, content, source, fromFolder, failure);
    const bool ok = !failure.failed() && !content.empty();
    WriteWholeFilePumping(InfoFilePath(ctx), content);
    if (failure.failed() && !failure.detail.empty() && failure.detail[0] == '3') failure = TFailure();
    return ok;
}

// The information file's answer: an unchanged file leaves the stored copy
// standing (it was proved when it was taken), a busy server's answer leaves
// it as it was; a new one is taken, and its validators are kept for the
// next check only when it was.
bool TakeInfoAnswer(StubContext& ctx, std::string_view content, const Text& source, bool fromFolder, const TWebAnswer& web,
                    TFetchOutcome& outcome) {
    if (web.notModified) {
        ctx.StubLog("The information file has not changed on the server: the stored one stands");
        outcome.unchanged = true;
        return true;
    }
    if (web.retryAfterSeconds) {
        outcome.retryAfterSeconds = web.retryAfterSeconds;
        ctx.StubLog("ATTENTION: " + outcome.failure.detail + "; the stored information file stays");
        return false;
    }
    const bool ok = TakeInfoFile(ctx, content, source, fromFolder, outcome.failure);
    WriteInfoValidators(ctx, ok ? web.lastModified : Text(), ok ? web.etag : Text());
    return ok;
}

// A keyed product's update or inform file must have the size and SHA-256
// its signed information file names; a product without a key needs none.
bool PinsHold(StubContext& ctx, AUFileKind kind, const platform::File& file) {
    if (!IsKeyedProduct(ctx)) return true;
    const TFailure proof = ProvePins(kind == AUFileKind::Inform ? InformPins(ctx) : UpdatePins(ctx), file);
    if (proof.failed()) {
        ctx.PidTrace() << " DownloadFileAU: " << proof.Describe() << trace::endl;
        ctx.StubLog("ERROR: the fetched file is not the published one: ", proof.detail);
    }
    return !proof.failed();
}

// An update or inform file just fetched into the fetch folder: opened once
// with writers denied and proved through that handle, which fetched keeps;
// a file that does not prove, and a server's refusal, are deleted and
// reported; another failed download is reported when the publication asks
// before downloading.
bool TakeFetchedFile(StubContext& ctx, AUFileKind kind, const Text& target, const Text& source,
                     const TFailure& failure, TFetchedFile* fetched) {
    bool ok = false;
    const bool refused = failure.code == FailureCode::ServerRefused;
    if (!failure.failed()) {
        TFetchedFile file{target, platform::File::OpenReadDenyWrite(target), Text()};
        ok = !target.empty() && ProvesOrigin(ctx, kind, file.file, target, &file.informText) &&
             PinsHold(ctx, kind, file.file);
        if (ok) {
            if (fetched != nullptr) *fetched = std::move(file);
        } else {
            const Text message = ErrorPageMessage(Text(), ErrorPageProbe(file.file), source, kBadToken);
            file.file.Close();
            if (!target.empty()) DeleteFileA(target.c_str());
            ctx.StubLog("ERROR: ", message);
            ShowAgentError(ctx, message);
        }
    } else if (refused) {
        ctx.StubLog("ERROR: ", failure.detail);
        ShowAgentError(ctx, failure.detail);
    }
    if (failure.failed() && !refused && source.size() > 2 &&
        ReadAgentFlag(ctx, agentkey::RequestConfirmationBeforeDownload)) {
        const Text message = DownloadFailureText(ReadCycleTexts(ctx), source, ctx.internet.Aborted());
        ctx.StubLog("ATTENTION: ", message);
        ShowAgentWarning(ctx, BoxOwner::Titled, message);
    }
    return ok;
}

// Empties the fetch folder for the next file; false when it cannot be had.
bool PrepareFetchFolder(StubContext& ctx) {
    const Text folder = FetchFolder(ctx);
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

// Where a fetch takes its file from, and where it goes.
struct TFetchPlan {
    bool info = false;
    Text stored;  // the plain name it is kept under; empty: refused
    Text folder;  // the test-mode folder in test mode
    Text source;  // the folder's file
    bool show = false;
};

TFetchPlan PlanFetch(StubContext& ctx, const Text& folder, const Text& name, AUFileKind kind) {
    const bool info = kind == AUFileKind::Info;
    const Text& from = ctx.agent.testMode ? ctx.agent.testModeFolder : folder;
    // Made in place, in the fields' order: no text is made empty first.
    return {info, info ? InfoFileNameOf(name) : AgentDownloadName(name, AgentOwnFiles(ctx)), from,
            from + "\\" + InfoFileNameOf(name),
            kind == AUFileKind::Update && ReadAgentFlag(ctx, agentkey::RequestConfirmationBeforeDownload) &&
                ctx.agent.counters.manualMode != ManualMode::Active};
}

// A folder's file, copied into the fetch folder (or read, the information
// file); false when the folder has no such file.
bool CopyFromFolder(StubContext& ctx, const TFetchPlan& plan, TByteBuffer& content, Text& target,
                    TFailure& failure) {
    const bool local = ctx.agent.testMode || IsFolderSource(plan.folder);
    if (!local || !platform::FileExists(plan.source)) return false;
    if (plan.info) {
        if (!ReadWholeFilePumping(plan.source, content))
            failure = Failure(FailureCode::FileNotRead, "the information file cannot be read whole: " + plan.source,
                              GetLastError());
    } else if (FileSizeByName(plan.source) > 0) {
        target = SetBackslash(FetchFolder(ctx), true) + plan.stored;
        if (CopyFilePumping(plan.source, target)) {
            if (plan.show) ShowLocalCopyProgress(ctx);
        } else {
            // A full disk is a failed download, not a file of another product.
            DeleteFileA(target.c_str());
            failure = Failure(FailureCode::CopyFailed, "the copy failed", GetLastError());
            ctx.StubLog("ERROR: cannot copy " + plan.source + " to " + target);
        }
    }
    return true;
}

// The user's check is waited for: the line's speed. In the background the
// pace of BackgroundKBPerSecond. The information file is asked for only if
// it changed since the stored copy was taken, while there is one.
TDownloadOptions WebOptions(const StubContext& ctx, const TFetchPlan& plan) {
    TDownloadOptions options;
    if (ctx.agent.counters.manualMode == ManualMode::Active) {
        options.pace.kind = TPaceKind::Line;
    } else {
        options.pace.bytesPerSecond = BackgroundBytesPerSecond(ReadAgentInt(ctx, agentkey::BackgroundKBPerSecond));
    }
    if (plan.info && FileSizeByName(InfoFilePath(ctx)) > 0) {
        options.ifModifiedSince = ReadAgentText(ctx, agentkey::InfoLastModified);
        options.ifNoneMatch = ETagFromIni(ReadAgentText(ctx, agentkey::InfoETag));
    }
    return options;
}

// The web's file, downloaded into the fetch folder (into memory, the
// information file).
void DownloadFromWeb(StubContext& ctx, const TFetchPlan& plan, Text& source, Text& content, Text& target,
                     TFailure& failure, TWebAnswer& web) {
    ctx.Wait(0, 500);
    source = plan.folder + "/" + plan.stored;
    if (!plan.info) target = SetBackslash(FetchFolder(ctx), true) + plan.stored;
    ctx.internet.SetAbort(false);
    // The user's check shows the download on the stub window (and may
    // answer a proxy's prompt there).
    HWND window = ctx.agent.counters.manualMode == ManualMode::Active ? StubWindow(ctx) : nullptr;
    const int64_t start = NowMs();
    TDownloadResult result = HTTP_DownloadFile_Incremental(ctx.internet, window, source, target, &EnsureProgBar(ctx),
                                                           WebOptions(ctx, plan));
    ctx.PidTrace() << " AgentDownloadTime: " << (NowMs() - start) << " MS" << trace::endl;
    if (result.resumedFrom > 0 || result.resumes > 0)
        ctx.StubLog("Download resumed: " + IntText(static_cast<int64_t>(result.resumedFrom)) +
                    " bytes of an earlier run kept, " + IntText(result.resumes) + " breaks resumed");
    if (result.failure.failed())
        ctx.PidTrace() << " HTTP_DownloadFile_Incremental: " << result.failure.detail << trace::endl;
    failure = std::move(result.failure);
    content = std::move(result.data);
    web = TWebAnswer{result.notModified, result.retryAfterSeconds, result.lastModified, result.etag};
    ctx.Wait(0, 500);
}

}  // namespace

Text FetchFolder(StubContext& ctx) {
    const Text work = WorkFolder(ctx);
    return work.empty() ? Text() : SetBackslash(work, true) + kFetchFolderName;
}

TFetchOutcome DownloadFileAU(StubContext& ctx, const Text& folder, const Text& name, AUFileKind kind,
                             TFetchedFile* fetched) {
    const TFetchPlan plan = PlanFetch(ctx, folder, name, kind);
    Text source = plan.source;
    ctx.PidTrace() << " DownloadFileAU: " << source << trace::endl;
    ctx.StubLog("TestMode=", BoolText(ctx.agent.testMode));
    ctx.StubLog("Download START: ", source);
    if (plan.show) ShowWindow(StubWindow(ctx), SW_SHOW);
    SetStatusText(ctx, StatusLine(ctx), StatusTextOf(ctx, kind), ReadAgentText(ctx, agentkey::FontName),
                  AgentCharset(ctx), static_cast<int>(ReadAgentInt(ctx, agentkey::FontSize)));
    TFetchOutcome outcome;
    TByteBuffer copied;  // the information file from a folder
    Text content;        // ... or from the web
    Text target;
    bool fromFolder = false;
    TWebAnswer web;
    if (plan.stored.empty()) {
        ctx.StubLog("ERROR: not a file name the agent keeps: ", name);
    } else if (!plan.info && !ctx.agent.testMode && !PublicationSourceAllowed(ctx.package.AgentUrl(), plan.folder)) {
        outcome.failure = Failure(FailureCode::FolderNotAllowed, "a folder named by a publication from the web is not used");
        ctx.PidTrace() << " DownloadFileAU: refused " << plan.folder << trace::endl;
        ctx.StubLog("ERROR: " + outcome.failure.detail + ": " + plan.folder);
    } else if (!plan.info && !PrepareFetchFolder(ctx)) {
        outcome.failure = Failure(FailureCode::FetchFolderMissing, "the fetch folder cannot be made", GetLastError());
        ctx.StubLog("ERROR: " + outcome.failure.detail + ": " + FetchFolder(ctx));
    } else {
        fromFolder = CopyFromFolder(ctx, plan, copied, target, outcome.failure);
        if (!fromFolder && !ctx.agent.testMode && IsInternetConnected(ctx.internet))
            DownloadFromWeb(ctx, plan, source, content, target, outcome.failure, web);
    }
    if (plan.show) ShowWindow(StubWindow(ctx), SW_HIDE);
    ctx.StubLog("Download END:   ", source);
    const std::string_view info = fromFolder ? copied.view() : std::string_view(content);
    outcome.ok = plan.info ? TakeInfoAnswer(ctx, info, source, fromFolder, web, outcome)
                           : TakeFetchedFile(ctx, kind, target, source, outcome.failure, fetched);
    return outcome;
}

bool ProvesOrigin(StubContext& ctx, AUFileKind kind, const platform::File& file, const Text& path,
                  Text* informText) {
    const std::optional<Text> own = TryDecodeToken(ctx.package.AgentToken(false));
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
    const TSignerCheck signer = CheckUpdateSigner(ctx.image, file, path);
    ctx.PidTrace() << " UpdateSigner=" << SignerCheckText(signer) << trace::endl;
    if (signer == TSignerCheck::kRefused) ctx.StubLog("ERROR: the update is not signed by the agent's signer");
    return signer != TSignerCheck::kRefused;
}

bool KeepInformFile(StubContext& ctx, const TFetchedFile& inform) {
    const Text beside = AgentFolder(ctx) + FileNamePart(inform.path);
    if (platform::FileExists(beside)) {
        const platform::File there = platform::File::OpenRead(beside);
        bool own = false;
        for (const Text& name : AgentOwnFiles(ctx)) own = own || SameFile(there, AgentFolder(ctx) + name);
        if (own || !ProvesOrigin(ctx, AUFileKind::Inform, there, beside)) {
            ctx.StubLog("ATTENTION: the inform file stays in the fetch folder: " + beside + " is not the product's");
            return false;
        }
    }
    return !WriteTextToFile(beside, inform.informText, 0, false).failed();
}
