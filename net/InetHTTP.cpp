// The HTTP client over WinINet, bound by name at run time through the
// program's one binding helper (no static import of wininet.dll).
#include "net/InetHTTP.h"

#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "net/CommUtils.h"
#include "net/DownloadRules.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Utils.h"

namespace {

constexpr char kLibrary[] = "wininet.dll";
constexpr char kDownloadAgent[] = "HTTP_Connect_3";
constexpr char kSizeAgent[] = "HTTP_Connect_2";
constexpr DWORD kTimeoutMs = 180000;
constexpr int64_t kBlockWaitMs = 2;
constexpr DWORD kResponseBuffer = 1024;
constexpr DWORD kHeaderBuffer = 2048;
constexpr uintptr_t kSmallestWindowHandle = 10;
constexpr DWORD kProxyPromptFlags =
    FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;
// A refusal's body is read only this far before the request is sent again.
constexpr size_t kMostDrained = 65536;

}  // namespace

// WinINet's functions, all bound at once from the system's library.
struct TWinINet {
    TSystemLibrary library{kLibrary};
    decltype(&::InternetGetConnectedState) getConnectedState =
        library.Bind<decltype(&::InternetGetConnectedState)>("InternetGetConnectedState");
    decltype(&::InternetCloseHandle) closeHandle = library.Bind<decltype(&::InternetCloseHandle)>("InternetCloseHandle");
    decltype(&::InternetOpenA) open = library.Bind<decltype(&::InternetOpenA)>("InternetOpenA");
    decltype(&::InternetOpenUrlA) openUrl = library.Bind<decltype(&::InternetOpenUrlA)>("InternetOpenUrlA");
    decltype(&::HttpQueryInfoA) queryInfo = library.Bind<decltype(&::HttpQueryInfoA)>("HttpQueryInfoA");
    decltype(&::InternetReadFile) readFile = library.Bind<decltype(&::InternetReadFile)>("InternetReadFile");
    decltype(&::InternetSetOptionA) setOption = library.Bind<decltype(&::InternetSetOptionA)>("InternetSetOptionA");
    decltype(&::InternetGetLastResponseInfoA) lastResponseInfo =
        library.Bind<decltype(&::InternetGetLastResponseInfoA)>("InternetGetLastResponseInfoA");
    decltype(&::InternetQueryDataAvailable) dataAvailable =
        library.Bind<decltype(&::InternetQueryDataAvailable)>("InternetQueryDataAvailable");
    decltype(&::HttpSendRequestA) sendRequest = library.Bind<decltype(&::HttpSendRequestA)>("HttpSendRequestA");
    decltype(&::InternetErrorDlg) errorDialog = library.Bind<decltype(&::InternetErrorDlg)>("InternetErrorDlg");

    bool complete() const {
        return getConnectedState && closeHandle && open && openUrl && queryInfo && readFile && setOption &&
               lastResponseInfo && dataAvailable && sendRequest && errorDialog;
    }
};

TInternet::TInternet(const TWaits& waits) : waits_(waits) {}

TInternet::~TInternet() = default;

const TWinINet* TInternet::Api() {
    if (api_ == nullptr) {
        auto bound = std::make_unique<TWinINet>();
        if (bound->complete()) api_ = std::move(bound);
    }
    return api_.get();
}

void TInternet::Release() { api_.reset(); }

namespace {

// An Internet handle, closed through WinINet when the owner goes.
class InternetHandle {
public:
    InternetHandle() = default;
    InternetHandle(const TWinINet& api, HINTERNET handle) : api_(&api), handle_(handle) {}
    ~InternetHandle() {
        if (handle_ != nullptr) api_->closeHandle(handle_);
    }
    InternetHandle(InternetHandle&& other) noexcept : api_(other.api_), handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        std::swap(api_, other.api_);
        std::swap(handle_, other.handle_);
        return *this;
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    bool valid() const { return handle_ != nullptr; }
    HINTERNET get() const { return handle_; }

private:
    const TWinINet* api_ = nullptr;
    HINTERNET handle_ = nullptr;
};

InternetHandle OpenInternet(const TWinINet& api, const char* agent) {
    return InternetHandle(api, api.open(agent, INTERNET_OPEN_TYPE_PRECONFIG, "", nullptr, 0));
}

void SetTimeouts(const TWinINet& api, HINTERNET internet) {
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
        DWORD value = kTimeoutMs;
        api.setOption(internet, option, &value, sizeof value);
    }
}

// --- the response ----------------------------------------------------------------

std::optional<Text> HeaderText(const TWinINet& api, HINTERNET request, DWORD query) {
    char buffer[kHeaderBuffer];
    DWORD size = sizeof buffer;
    if (!api.queryInfo(request, query, buffer, &size, nullptr) || size >= sizeof buffer) return std::nullopt;
    return Text(buffer, size);
}

Text StatusOf(const TWinINet& api, HINTERNET request) {
    return HeaderText(api, request, HTTP_QUERY_STATUS_CODE).value_or("");
}

// Last-Modified as a DOS date-time; 0 when missing or not a date.
uint32_t ServerDate(const TWinINet& api, HINTERNET request) {
    SYSTEMTIME time{};
    DWORD size = sizeof time;
    if (!api.queryInfo(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &time, &size, nullptr))
        return 0;
    const uint32_t dos = DosDateTimeFromCivil(CivilFromSystemTime(time));
    return IsValidDosDateTime(dos) ? dos : 0;
}

// What an answer tells of the file it carries.
struct Response {
    Text status;
    std::optional<Text> contentLength;
    std::optional<Text> contentRange;
    uint32_t date = 0;
    Text lastModified;  // as the server wrote it, when it may go back to it
    Text etag;
};

Text SafeHeader(const TWinINet& api, HINTERNET request, DWORD query) {
    const Text value = Trim(HeaderText(api, request, query).value_or(""));
    return IsSafeHeaderValue(value) ? value : Text();
}

Response ResponseOf(const TWinINet& api, HINTERNET request) {
    Response r;
    r.status = StatusOf(api, request);
    r.contentLength = HeaderText(api, request, HTTP_QUERY_CONTENT_LENGTH);
    r.contentRange = HeaderText(api, request, HTTP_QUERY_CONTENT_RANGE);
    r.date = ServerDate(api, request);
    r.lastModified = SafeHeader(api, request, HTTP_QUERY_LAST_MODIFIED);
    r.etag = SafeHeader(api, request, HTTP_QUERY_ETAG);
    return r;
}

// --- opening -------------------------------------------------------------------------

// The system's credential prompt for a proxy that answers 407: shown once
// per download, and only where a window (a person) is there to answer it.
struct ProxyPrompt {
    HWND owner = nullptr;  // null: never prompt
    bool asked = false;
};

// Reads what is left of an answer, so that its request can be sent again.
void DrainBody(const TWinINet& api, HINTERNET request) {
    char buffer[4096];
    DWORD got = 0;
    size_t drained = 0;
    while (drained < kMostDrained && api.readFile(request, buffer, sizeof buffer, &got) && got > 0) drained += got;
}

// A 407 answered through the prompt: the request goes again with the
// credentials the person gave; otherwise it stays the 407 it was.
void AnswerProxy(const TWinINet& api, HINTERNET request, const Text& headers, ProxyPrompt& prompt) {
    if (prompt.owner == nullptr || prompt.asked || Trim(StatusOf(api, request)) != "407") return;
    prompt.asked = true;
    DrainBody(api, request);
    const DWORD answer =
        api.errorDialog(prompt.owner, request, ERROR_INTERNET_INCORRECT_PASSWORD, kProxyPromptFlags, nullptr);
    if (answer == ERROR_INTERNET_FORCE_RETRY)
        api.sendRequest(request, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                        nullptr, 0);
}

// Opens the URL with the request headers and follows its redirects here, at
// most kMaxRedirects of them: the platform's own following goes on for ever
// on a redirect loop.
InternetHandle OpenUrl(const TWinINet& api, HINTERNET internet, Text url, DWORD flags, const Text& headers,
                       ProxyPrompt* prompt) {
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        InternetHandle request(api, api.openUrl(internet, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                                static_cast<DWORD>(headers.size()),
                                                flags | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
        if (request.valid() && prompt != nullptr) AnswerProxy(api, request.get(), headers, *prompt);
        if (!request.valid() || !IsRedirectStatus(StatusOf(api, request.get()))) return request;
        const std::optional<Text> next =
            RedirectTarget(url, HeaderText(api, request.get(), HTTP_QUERY_LOCATION).value_or(""));
        if (!next) break;
        url = *next;
    }
    return InternetHandle();
}

uint32_t TickCount() { return GetTickCount(); }

// --- one download ------------------------------------------------------------------

// One download: the client's state, WinINet, the session, what the answers
// told of the file, and where its bytes go.
struct Transfer {
    TInternet& internet;
    const TWinINet& api;
    HINTERNET session;
    HWND window;
    Text url;       // as the caller gave it
    Text openable;  // as it is opened
    Text target;    // empty: into memory
    TProgBar* progress;
    TDownloadPace pace;
    ProxyPrompt prompt;
    Text urlFileName;
    // The file: its size and date as announced, what names it for a resumed
    // request, its partial file and the bytes of it held so far.
    uint32_t announced = 0;
    uint32_t date = 0;
    Text validator{};
    Text partial{};
    uint32_t block = 1;
    uint64_t done = 0;
};

bool StopRequested(const Transfer& t) {
    return t.internet.Aborted() || (t.progress != nullptr && t.progress->Cancelled);
}

InternetHandle Open(Transfer& t, const Text& headers) {
    return OpenUrl(t.api, t.session, t.openable, INTERNET_FLAG_RELOAD, headers, &t.prompt);
}

Text LastResponseText(const TWinINet& api) {
    char buffer[kResponseBuffer] = {};
    DWORD error = 0;
    DWORD length = kResponseBuffer;
    if (!api.lastResponseInfo(&error, buffer, &length)) return Text();
    return Text(buffer, strnlen(buffer, kResponseBuffer));
}

// WinINet's own error codes have their texts in its library, not in the
// system's table.
Text FailureReason(const TWinINet& api, DWORD code) {
    if (code < INTERNET_ERROR_BASE || code > INTERNET_ERROR_LAST) return SystemErrorText(code);
    char buffer[kResponseBuffer];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        api.library.get(), code, 0, buffer, sizeof buffer, nullptr);
    if (length > 0 && length < sizeof buffer) return TrimRight(Text(buffer, length));
    return LastResponseText(api);
}

TFailure DownloadError(const Transfer& t, FailureCode code, const Text& why, DWORD windowsError = 0) {
    Text detail = t.urlFileName + " --- Error downloading file";
    if (!why.empty()) detail += " (" + why + ")";
    return Failure(code, std::move(detail), windowsError);
}

TFailure TooLargeForMemory(const Transfer& t) {
    return DownloadError(t, FailureCode::TooLargeForMemory,
                         "more than " + IntText(static_cast<int64_t>(kMaxMemoryDownload)) + " bytes");
}

TFailure ReadFailure(const Transfer& t) {
    const DWORD code = GetLastError();
    return DownloadError(t, FailureCode::ReadFailed, FailureReason(t.api, code), code);
}

// The first bytes of what the server sent instead of the file: enough to
// tell an HTML error page.
Text RefusedBody(const TWinINet& api, HINTERNET request) {
    Text head(kErrorPageProbe, '\0');
    DWORD got = 0;
    size_t done = 0;
    while (done < head.size() && api.readFile(request, &head[done], static_cast<DWORD>(head.size() - done), &got) &&
           got > 0)
        done += got;
    head.resize(done);
    return head;
}

// Seconds since 30 December 1899, UTC, as the HTTP dates count.
double UtcNow() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return DateTimeFromCivil(CivilFromSystemTime(now));
}

// A status other than 2xx: nothing is kept but an HTML error page's first
// bytes where a download into memory is looked at (the error-page rules
// judge it there); the error is the 404 text for such a page, a proxy's
// wish for credentials, else the status the server answered. A busy
// server's Retry-After goes to the result.
TFailure Refusal(const Transfer& t, HINTERNET request, const Response& answer, TDownloadResult& result) {
    if (IsBusyStatus(answer.status)) {
        result.retryAfterSeconds =
            RetryAfterSeconds(HeaderText(t.api, request, HTTP_QUERY_RETRY_AFTER).value_or(""), UtcNow());
    }
    if (Trim(answer.status) == "407")
        return Failure(FailureCode::ProxyCredentialsWanted,
                       t.url + " --- The proxy server asks for a user name and password");
    const Text head = RefusedBody(t.api, request);
    if (t.target.empty() && IsErrorPageText(head)) result.data = head;
    const Text reason = HeaderText(t.api, request, HTTP_QUERY_STATUS_TEXT).value_or("");
    return Failure(FailureCode::ServerRefused,
                   ErrorPageMessage(Text(), head, t.url, t.url + " --- Server answered " + Trim(answer.status + " " + reason)));
}

// --- where the bytes go ------------------------------------------------------------

// The partial file, held open for the download (opening and closing it
// for every block would cost a tenth of a block's wait; others may still
// read it), or the result's data.
class Sink {
public:
    Sink(Transfer& t, TDownloadResult& result) : t_(t), result_(result) {}
    // Opens the partial file (or empties the data) to take the bytes from
    // `from` on; false when the file cannot be had at that length.
    bool Begin(uint64_t from) {
        file_.Close();
        if (t_.target.empty()) {
            result_.data.resize(static_cast<size_t>(from));
        } else {
            if (from == 0) DeleteFileA(t_.partial.c_str());
            file_ = platform::File::OpenAppend(t_.partial);
            uint64_t size = 0;
            if (!file_.valid() || !file_.SeekEnd() || !file_.Size(size) || size != from) return false;
        }
        t_.done = from;
        return true;
    }
    bool Take(const char* bytes, DWORD n) {
        t_.done += n;
        if (t_.target.empty()) {
            result_.data.append(bytes, n);
            return true;
        }
        return file_.Write(bytes, n);
    }
    void End() { file_.Close(); }

private:
    Transfer& t_;
    TDownloadResult& result_;
    platform::File file_;
};

// Every file of the target's name, the target and its partial files of
// other answers; the partial file of this answer too unless it is resumed.
void ClearTargetFiles(const Transfer& t, bool keepPartial) {
    const Text folder = FolderPart(t.target);
    for (const Text& name : FileNamesMatching(t.target + ".*")) {
        const Text path = folder + name;
        if (!keepPartial || !SameText(path, t.partial)) DeleteFileA(path.c_str());
    }
    // Callers judge the download by the target's existence: one left by an
    // earlier download must not pass for this one.
    DeleteFileA(t.target.c_str());
}

// --- the pace ----------------------------------------------------------------------

// The wait before each read of the gentle pace, kBlockWaitMs on average. A
// wait that the system ends late (on a loaded machine a timer can wake many
// milliseconds after its time) shortens the following ones until the time
// is made up; every wait, a shortened one too, first dispatches the
// window's messages.
class BlockCadence {
public:
    explicit BlockCadence(const TWaits& waits) : waits_(waits) {}
    void Wait() {
        const double start = PreciseNowMs();
        const double due = static_cast<double>(kBlockWaitMs) - late_;
        waits_.Wait(0, due >= 1 ? static_cast<int64_t>(due + 0.5) : 0);
        const double late = late_ + PreciseNowMs() - start - static_cast<double>(kBlockWaitMs);
        late_ = std::min(std::max(late, 0.0), kMostLateMs);
    }

private:
    // A long stall is not made up in full: no burst of unwaited blocks.
    static constexpr double kMostLateMs = 100;
    const TWaits& waits_;
    double late_ = 0;
};

// How the reads of one answer are spaced, and when the window and the
// progress hear of them: the line pace after a slice, the gentle one after
// every read.
class Pacer {
public:
    explicit Pacer(const Transfer& t)
        : t_(t), cadence_(t.internet.waits()), start_(PreciseNowMs()), lately_{start_, t.done}, slice_{lately_} {}
    // How many bytes the next read may ask for, after the gentle pace's
    // wait; on the line pace a slice's worth at the rate of the line lately.
    DWORD BeforeRead(uint64_t readThisAnswer) {
        if (t_.pace.kind == TPaceKind::Line) return LineReadBytes(t_.done - lately_.done, PreciseNowMs() - lately_.at);
        if (t_.pace.bytesPerSecond == 0) {
            cadence_.Wait();
            return t_.block;
        }
        const int64_t elapsed = static_cast<int64_t>(PreciseNowMs() - start_);
        t_.internet.waits().Wait(0, PacedWaitMs(readThisAnswer, elapsed, t_.pace.bytesPerSecond));
        return PacedReadSize(t_.pace.bytesPerSecond);
    }
    // Whether the reads since the last report are reported now; the window
    // is served with the report.
    bool ReportDue() {
        if (t_.pace.kind != TPaceKind::Line) return true;
        const double now = PreciseNowMs();
        if (now - slice_.at < static_cast<double>(kSliceMs)) return false;
        lately_ = slice_;
        slice_ = Mark{now, t_.done};
        return true;
    }

private:
    // The bytes held at a time.
    struct Mark {
        double at;
        uint64_t done;
    };
    const Transfer& t_;
    BlockCadence cadence_;
    double start_;
    // The line's rate lately is taken from the start of the slice before
    // this one; a slice ends with its report.
    Mark lately_;
    Mark slice_;
};

// What a read of the line pace asks for: the slice's worth the line has
// brought lately, or what has arrived when that is more. A read waits for
// all it asks for, so it never asks a slow line for more than it brings in
// a slice and does not hold the window; what has arrived is read whole
// (the platform tells of what its buffer holds, a few KiB).
DWORD LineRead(const TWinINet& api, HINTERNET request, DWORD sliceWorth) {
    if (sliceWorth >= kLineRead) return kLineRead;
    DWORD available = 0;
    if (!api.dataAvailable(request, &available, 0, 0) || available == 0) return kLineRead;
    return std::max<DWORD>(std::min<DWORD>(available, kLineRead), sliceWorth);
}

// Reports the bytes read to the progress object: the bar's steps (one per
// block begun), the status text with the rate, and, on the line pace, the
// window's messages with each report.
class Reporter {
public:
    explicit Reporter(Transfer& t) : t_(t) {}
    // A new answer's body: the bar from the bytes held on.
    void Start() {
        rate_.emplace(t_.announced > kShowKBAbove, t_.announced > kShowMBAbove, TickCount);
        reported_ = t_.done;
        if (t_.progress == nullptr) return;
        t_.progress->Start(ProgressPosition(t_.done, t_.block), ProgressMax(t_.announced, t_.block));
        t_.progress->ShowCaption(t_.urlFileName);
    }
    void AfterRead(DWORD got, bool due) {
        unreported_ += got;
        if (!due) return;
        const Text status = rate_->ProgressText(t_.announced, t_.done, unreported_);
        const int steps = ProgressSteps(reported_, t_.done, t_.block);
        unreported_ = 0;
        reported_ = t_.done;
        if (t_.progress != nullptr && steps == 1) t_.progress->Advance(status);
        if (t_.progress != nullptr && steps > 1) t_.progress->AdvanceBy(steps, status);
        if (t_.pace.kind == TPaceKind::Line) t_.internet.waits().Wait(0, 0);
    }

private:
    Transfer& t_;
    std::optional<TBytesRate> rate_;
    uint64_t reported_ = 0;
    uint32_t unreported_ = 0;
};

// Reads the answer's body until it ends, a read fails, a bound is reached
// or the download is stopped; the failure of a read or bound.
TFailure ReadBody(HINTERNET request, Transfer& t, Sink& sink, Reporter& reporter) {
    std::vector<char> buffer(kLineRead);
    Pacer pacer(t);
    const uint64_t from = t.done;
    TFailure failure;
    DWORD got = 0;
    do {
        DWORD want = std::min<DWORD>(pacer.BeforeRead(t.done - from), kLineRead);
        if (t.pace.kind == TPaceKind::Line) want = LineRead(t.api, request, want);
        got = 0;
        if (!t.api.readFile(request, buffer.data(), want, &got)) {
            failure = ReadFailure(t);
            got = 0;
        } else if (t.target.empty() && t.done + got > kMaxMemoryDownload) {
            failure = TooLargeForMemory(t);
            got = 0;
        } else if (t.announced != kUnknownSize && t.done + got > t.announced) {
            failure = DownloadError(t, FailureCode::BeyondAnnounced, "more bytes than announced");
            got = 0;
        } else if (!sink.Take(buffer.data(), got)) {
            failure = DownloadError(t, FailureCode::FileNotWritten, SystemErrorText(GetLastError()), GetLastError());
            got = 0;
        }
        reporter.AfterRead(got, got == 0 || pacer.ReportDue());
    } while (got > 0 && !StopRequested(t));
    return failure;
}

// --- answers, resumes and the whole download ------------------------------------

TFailure NotOpened(const Transfer& t) {
    return Failure(FailureCode::UrlNotOpened, "Unable to open Internet Connection: " + t.url, GetLastError());
}

// What an answer that carries the whole file (or the probe's first byte)
// tells of it.
void Learn(Transfer& t, uint32_t size, const Response& answer, TDownloadResult& result) {
    t.announced = size;
    t.date = answer.date;
    t.validator = ResumeValidator(answer.lastModified, answer.etag);
    result.lastModified = answer.lastModified;
    result.etag = answer.etag;
}

// The window, the partial file (and the target's other files gone), the
// block and the progress, for a body that brings the file from `from` on.
TFailure Prepare(Transfer& t, uint64_t from, Sink& sink, Reporter& reporter) {
    if (t.announced == 0) return Failure(FailureCode::FileNotOnServer, t.url + " --- File Not Found !");
    if (t.target.empty() && t.announced != kUnknownSize && t.announced > kMaxMemoryDownload)
        return TooLargeForMemory(t);
    if (reinterpret_cast<uintptr_t>(t.window) > kSmallestWindowHandle) ShowWindow(t.window, SW_SHOW);
    if (!t.target.empty()) {
        t.partial = PartialFileName(t.target, t.announced, t.date);
        ClearTargetFiles(t, from > 0);
    }
    t.block = DownloadBlockSize(t.announced);
    if (!sink.Begin(from))
        return DownloadError(t, FailureCode::FileNotOpened, SystemErrorText(GetLastError()), GetLastError());
    reporter.Start();
    return TFailure();
}

// An answer to a request of the file from `from` on (0: the whole file): a
// whole file (2xx but 206) starts over, a 206 must be the range asked for
// of the file announced before; a refusal is the download's failure.
TFailure TakeAnswer(Transfer& t, HINTERNET request, uint64_t from, Sink& sink, Reporter& reporter,
                    TDownloadResult& result) {
    const Response answer = ResponseOf(t.api, request);
    if (!IsSuccessStatus(answer.status)) return Refusal(t, request, answer, result);
    if (Trim(answer.status) == "206") {
        if (from == 0 || !AnswersRange(answer.contentRange, answer.contentLength, from, t.announced))
            return DownloadError(t, FailureCode::RangeNotAnswered, "not the range asked for");
    } else {
        from = 0;
        Learn(t, AnnouncedSize(answer.contentLength), answer, result);
    }
    return Prepare(t, from, sink, reporter);
}

// A file of the target's name that may be a partial file of an earlier run.
bool PartialMayExist(const Text& target) {
    const Text name = FileNamePart(target);
    for (const Text& file : FileNamesMatching(target + ".*")) {
        if (IsPartialFileOf(name, file)) return true;
    }
    return false;
}

// Where the file of the probe's answer goes on: the bytes of the partial
// file of exactly that file (name: size and date), when the server can
// be asked for the rest of that file alone; else 0.
uint64_t ResumePoint(const Transfer& t) {
    const uint64_t held = FileSizeByName(PartialFileName(t.target, t.announced, t.date));
    return !t.validator.empty() && held > 0 && held < t.announced ? held : 0;
}

// A body that stopped before the end the server announced, or a read that
// failed: resumed where it broke.
bool Broke(const Transfer& t, const TFailure& failure) {
    if (failure.code == FailureCode::ReadFailed) return true;
    return !failure.failed() && t.announced != kUnknownSize && t.done < t.announced;
}

// The pause before a resume, in slices of pumping waits so that the window
// stays served and a close ends it; false when the download was stopped.
bool PauseBeforeResume(const Transfer& t, int64_t milliseconds) {
    for (int64_t waited = 0; waited < milliseconds && !StopRequested(t); waited += kSliceMs)
        t.internet.waits().Wait(0, kSliceMs);
    return !StopRequested(t);
}

// The first answer: 304 for an unchanged copy, the whole file, or, where a
// partial file of an earlier run may lie, the first byte alone, which tells
// which file the server has now; its rest is then asked for when the
// partial file is of that file. The request whose body is read next, and
// from which byte, in `from`.
InternetHandle FirstAnswer(Transfer& t, const TDownloadOptions& options, uint64_t& from, TDownloadResult& result) {
    const Text conditional = ConditionalHeaders(options.ifModifiedSince, options.ifNoneMatch);
    const bool probe = !t.target.empty() && PartialMayExist(t.target);
    InternetHandle request = Open(t, conditional + (probe ? kProbeHeaders : ""));
    if (!request.valid()) return request;
    const Text status = Trim(StatusOf(t.api, request.get()));
    if (!conditional.empty() && status == "304") {
        result.notModified = true;
        return InternetHandle();
    }
    if (!probe || status != "206") return request;
    const Response answer = ResponseOf(t.api, request.get());
    const std::optional<uint32_t> size = ProbedSize(answer.contentRange);
    if (!size) return request;  // not the byte asked for: refused as such
    Learn(t, *size, answer, result);
    from = ResumePoint(t);
    request = InternetHandle();
    return Open(t, from > 0 ? RangeHeaders(from, t.validator) : Text());
}

// The download once the session is open: the first answer, its body, the
// resumes of a body that broke, and the partial file made the target when
// its size is the announced one.
TFailure Download(Transfer& t, const TDownloadOptions& options, TDownloadResult& result) {
    uint64_t from = 0;
    InternetHandle request = FirstAnswer(t, options, from, result);
    if (result.notModified) return TFailure();
    if (!request.valid()) return NotOpened(t);
    Sink sink(t, result);
    Reporter reporter(t);
    TFailure failure = TakeAnswer(t, request.get(), from, sink, reporter, result);
    if (failure.failed()) return failure;
    result.resumedFrom = t.done;
    failure = ReadBody(request.get(), t, sink, reporter);
    while (Broke(t, failure) && result.resumes < kResumeTries && !StopRequested(t)) {
        ++result.resumes;
        request = InternetHandle();
        if (!PauseBeforeResume(t, ResumePauseMs(result.resumes))) break;
        const uint64_t at = t.validator.empty() ? 0 : t.done;
        InternetHandle again = Open(t, at > 0 ? RangeHeaders(at, t.validator) : Text());
        if (!again.valid()) continue;  // the break's failure stands
        const TFailure answer = TakeAnswer(t, again.get(), at, sink, reporter, result);
        if (answer.failed()) {
            failure = answer;
            break;
        }
        request = std::move(again);
        failure = ReadBody(request.get(), t, sink, reporter);
    }
    sink.End();
    if (t.internet.Aborted()) failure = Failure(FailureCode::DownloadAborted, "Download Aborted");
    // A body cut short must not pass for the whole file.
    if (!failure.failed() && t.target.empty() && t.announced != kUnknownSize && t.done != t.announced) {
        failure = DownloadError(t, FailureCode::BodyIncomplete,
                                IntText(static_cast<int64_t>(t.done)) + " of " + IntText(t.announced) +
                                    " bytes arrived");
    }
    if (failure.failed() && t.target.empty()) result.data.clear();
    if (!t.partial.empty() && FileSizeByName(t.partial) == t.announced) {
        DeleteFileA(t.target.c_str());
        MoveFileA(t.partial.c_str(), t.target.c_str());
    }
    return failure;
}

}  // namespace

TDownloadResult HTTP_DownloadFile_Incremental(TInternet& internet, HWND window, const Text& url, const Text& target,
                                              TProgBar* progress, const TDownloadOptions& options) {
    TDownloadResult result;
    const TWinINet* api = internet.Api();
    InternetHandle session = api != nullptr ? OpenInternet(*api, kDownloadAgent) : InternetHandle();
    if (!session.valid()) {
        result.failure = Failure(FailureCode::InternetUnavailable, "Unable to initialize \"WinINet.dll\"",
                                 GetLastError());
        return result;
    }
    SetTimeouts(*api, session.get());
    const std::optional<Text> openable = OpenableUrl(url);
    if (!openable) {
        result.failure = Failure(FailureCode::UrlNotOpened, "Unable to open Internet Connection: " + url);
        return result;
    }
    const bool visible = reinterpret_cast<uintptr_t>(window) > kSmallestWindowHandle;
    Transfer t{internet, *api, session.get(), window, url, *openable, target, progress, options.pace,
               ProxyPrompt{visible ? window : nullptr, false}, UrlFileName(url)};
    result.failure = Download(t, options, result);
    return result;
}

int32_t HTTP_GetFileSize(TInternet& internet, const Text& url) {
    const TWinINet* api = internet.Api();
    // No other protocol is spoken, whatever a publication names.
    if (api == nullptr || !IsWebScheme(url)) return -1;
    {
        // A first request that is answered and dropped, as the size query has
        // always done (it may warm a proxy or the cache).
        InternetHandle session = OpenInternet(*api, kSizeAgent);
        if (session.valid()) OpenUrl(*api, session.get(), url, 0, Text(), nullptr);
    }
    InternetHandle session = OpenInternet(*api, kSizeAgent);
    if (!session.valid()) return -1;
    InternetHandle request = OpenUrl(*api, session.get(), url, 0, Text(), nullptr);
    if (!request.valid()) return -1;
    // An error page's length is not the file's.
    const bool found = IsSuccessStatus(StatusOf(*api, request.get()));
    const uint32_t announced = AnnouncedSize(HeaderText(*api, request.get(), HTTP_QUERY_CONTENT_LENGTH));
    return !found || announced > INT32_MAX ? -1 : static_cast<int32_t>(announced);
}

bool IsInternetConnected(TInternet& internet, Text* reason) {
    const TWinINet* api = internet.Api();
    DWORD flags = 0;
    const bool connected = api != nullptr && api->getConnectedState(&flags, 0);
    if (!connected && reason != nullptr) *reason = LastErrorText();
    return connected;
}

Text InternetLastResponseText(TInternet& internet) {
    const TWinINet* api = internet.Api();
    return api != nullptr ? LastResponseText(*api) : Text();
}
