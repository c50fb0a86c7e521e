// The HTTP client over WinINet, bound by name at run time through the
// program's one binding helper (no static import of wininet.dll).
#include "net/InetHTTP.h"

#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <optional>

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

    bool complete() const {
        return getConnectedState && closeHandle && open && openUrl && queryInfo && readFile && setOption &&
               lastResponseInfo;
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

// Opens the URL and follows its redirects here, at most kMaxRedirects of
// them: the platform's own following goes on for ever on a redirect loop.
InternetHandle OpenUrl(const TWinINet& api, HINTERNET internet, Text url, DWORD flags) {
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        InternetHandle request(
            api, api.openUrl(internet, url.c_str(), nullptr, 0, flags | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
        if (!request.valid() || !IsRedirectStatus(HeaderText(api, request.get(), HTTP_QUERY_STATUS_CODE).value_or("")))
            return request;
        const std::optional<Text> next =
            RedirectTarget(url, HeaderText(api, request.get(), HTTP_QUERY_LOCATION).value_or(""));
        if (!next) break;
        url = *next;
    }
    return InternetHandle();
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

uint32_t TickCount() { return GetTickCount(); }

// --- the block loop -----------------------------------------------------------------

// One download: the client's state, WinINet, and what the response told.
struct Transfer {
    TInternet& internet;
    const TWinINet& api;
    Text urlFileName;
    Text partial;  // empty: into memory
    uint32_t announced = 0;
    uint32_t block = 1;
    TProgBar* progress = nullptr;
};

bool StopRequested(const Transfer& t) {
    return t.internet.Aborted() || (t.progress != nullptr && t.progress->Cancelled);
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

TFailure TooLargeForMemory(const Transfer& t) {
    return Failure(FailureCode::TooLargeForMemory, t.urlFileName + " --- Error downloading file (more than " +
                                                       IntText(static_cast<int64_t>(kMaxMemoryDownload)) + " bytes)");
}

TFailure ReadFailure(const Transfer& t) {
    const DWORD code = GetLastError();
    const Text reason = FailureReason(t.api, code);
    return Failure(FailureCode::ReadFailed,
                   t.urlFileName + " --- Error downloading file" + (reason.empty() ? Text() : " (" + reason + ")"),
                   code);
}

// The wait before each block, kBlockWaitMs on average. A wait that the
// system ends late (on a loaded machine a timer can wake many milliseconds
// after its time) shortens the following ones until the time is made up;
// every wait, a shortened one too, first dispatches the window's messages.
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

// Reads block by block until the body ends, a read fails or the download is
// stopped; the failure of a read.
TFailure ReadBody(HINTERNET request, const Transfer& t, TDownloadResult& result) {
    TBytesRate rate(t.announced > kShowKBAbove, t.announced > kShowMBAbove, TickCount);
    char buffer[kReadBuffer];
    uint64_t total = 0;
    TFailure failure;
    DWORD got = 0;
    BlockCadence cadence(t.internet.waits());
    // Held open for the download: opening and closing it for every 8 KB
    // block costs a tenth of the block's wait. Others may still read it.
    platform::File partial = t.partial.empty() ? platform::File() : platform::File::OpenAppend(t.partial);
    if (partial.valid()) partial.SeekEnd();
    do {
        cadence.Wait();
        got = 0;
        const bool read = t.api.readFile(request, buffer, t.block, &got);
        if (read && t.partial.empty() && result.data.size() + got > kMaxMemoryDownload) {
            failure = TooLargeForMemory(t);
            got = 0;
        } else if (read) {
            total += got;
            if (!t.partial.empty()) {
                partial.Write(buffer, got);
            } else {
                result.data.append(buffer, got);
            }
        } else {
            failure = ReadFailure(t);
            got = 0;
        }
        const Text status = rate.ProgressText(t.announced, total, got);
        if (read && got > 0 && t.progress != nullptr) t.progress->Advance(status);
    } while (got > 0 && !StopRequested(t));
    return failure;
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

// A status other than 2xx: nothing is kept but an HTML error page's first
// bytes where a download into memory is looked at (the error-page rules
// judge it there); the error is the 404 text for such a page, else the
// status the server answered.
TFailure Refusal(const TWinINet& api, HINTERNET request, const Text& url, const Text& target, const Text& status,
                 TDownloadResult& result) {
    const Text head = RefusedBody(api, request);
    if (target.empty() && IsErrorPageText(head)) result.data = head;
    const Text reason = HeaderText(api, request, HTTP_QUERY_STATUS_TEXT).value_or("");
    return Failure(FailureCode::ServerRefused,
                   ErrorPageMessage(Text(), head, url, url + " --- Server answered " + Trim(status + " " + reason)));
}

void StartProgress(const Transfer& t) {
    if (t.progress == nullptr) return;
    t.progress->Start(ProgressPosition(0, t.block), ProgressMax(t.announced, t.block));
    t.progress->ShowCaption(t.urlFileName);
}

// The rest of a download once its URL has opened: size and date, the
// partial file, the body, and the partial file made the target when its size
// is the announced one.
TFailure Download(TInternet& internet, const TWinINet& api, HWND window, HINTERNET request, const Text& url,
                  const Text& target, TProgBar* progress, TDownloadResult& result) {
    Transfer t{internet, api, UrlFileName(url), Text()};
    t.progress = progress;
    const Text status = HeaderText(api, request, HTTP_QUERY_STATUS_CODE).value_or("");
    if (!IsSuccessStatus(status)) return Refusal(api, request, url, target, status, result);
    t.announced = AnnouncedSize(HeaderText(api, request, HTTP_QUERY_CONTENT_LENGTH));
    const uint32_t date = ServerDate(api, request);
    if (t.announced == 0) return Failure(FailureCode::FileNotOnServer, url + " --- File Not Found !");
    if (target.empty() && t.announced != kUnknownSize && t.announced > kMaxMemoryDownload) return TooLargeForMemory(t);
    if (reinterpret_cast<uintptr_t>(window) > kSmallestWindowHandle) ShowWindow(window, SW_SHOW);
    if (!target.empty()) {
        t.partial = PartialFileName(target, t.announced, date);
        DeleteFiles(target + ".*", false);
        // Callers judge the download by the target's existence: one left by
        // an earlier download must not pass for this one.
        DeleteFileA(target.c_str());
    }
    t.block = DownloadBlockSize(t.announced);
    StartProgress(t);
    TFailure failure = ReadBody(request, t, result);
    if (internet.Aborted()) failure = Failure(FailureCode::DownloadAborted, "Download Aborted");
    // A body cut short must not pass for the whole file.
    if (!failure.failed() && target.empty() && t.announced != kUnknownSize && result.data.size() != t.announced) {
        failure = Failure(FailureCode::BodyIncomplete,
                          t.urlFileName + " --- Error downloading file (" +
                              IntText(static_cast<int64_t>(result.data.size())) + " of " + IntText(t.announced) +
                              " bytes arrived)");
    }
    if (failure.failed() && target.empty()) result.data.clear();
    if (!t.partial.empty() && FileSizeByName(t.partial) == t.announced) {
        DeleteFileA(target.c_str());
        MoveFileA(t.partial.c_str(), target.c_str());
    }
    return failure;
}

}  // namespace

TDownloadResult HTTP_DownloadFile_Incremental(TInternet& internet, HWND window, const Text& url, const Text& target,
                                              TProgBar* progress) {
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
    InternetHandle request;
    if (openable) request = OpenUrl(*api, session.get(), *openable, INTERNET_FLAG_RELOAD);
    if (!request.valid()) {
        result.failure = Failure(FailureCode::UrlNotOpened, "Unable to open Internet Connection: " + url,
                                 openable ? GetLastError() : 0);
        return result;
    }
    result.failure = Download(internet, *api, window, request.get(), url, target, progress, result);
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
        if (session.valid()) OpenUrl(*api, session.get(), url, 0);
    }
    InternetHandle session = OpenInternet(*api, kSizeAgent);
    if (!session.valid()) return -1;
    InternetHandle request = OpenUrl(*api, session.get(), url, 0);
    if (!request.valid()) return -1;
    // An error page's length is not the file's.
    const bool found = IsSuccessStatus(HeaderText(*api, request.get(), HTTP_QUERY_STATUS_CODE).value_or(""));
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
