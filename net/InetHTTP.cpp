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
#include "util/VDebug.h"

namespace {

constexpr char kLibrary[] = "wininet.dll";
constexpr char kDownloadAgent[] = "HTTP_Connect_3";
constexpr char kSizeAgent[] = "HTTP_Connect_2";
constexpr DWORD kTimeoutMs = 180000;
constexpr int64_t kBlockWaitMs = 2;
constexpr DWORD kResponseBuffer = 1024;
constexpr DWORD kHeaderBuffer = 2048;
constexpr uintptr_t kSmallestWindowHandle = 10;

bool g_aborted = false;

// --- binding -------------------------------------------------------------------

struct WinINet {
    HMODULE module = nullptr;
    decltype(&::InternetGetConnectedState) getConnectedState = nullptr;
    decltype(&::InternetCloseHandle) closeHandle = nullptr;
    decltype(&::InternetOpenA) open = nullptr;
    decltype(&::InternetOpenUrlA) openUrl = nullptr;
    decltype(&::HttpQueryInfoA) queryInfo = nullptr;
    decltype(&::InternetReadFile) readFile = nullptr;
    decltype(&::InternetSetOptionA) setOption = nullptr;
    decltype(&::InternetGetLastResponseInfoA) lastResponseInfo = nullptr;
};

WinINet g_inet;

// The entry point, bound on first use and cached; null (and bound again at
// the next call) when the library or the name is missing.
template <typename Fn>
Fn Bound(Fn& cache, const char* name) {
    if (cache != nullptr) return cache;
    FARPROC proc = nullptr;
    if (g_inet.module == nullptr) {
        proc = LoadProc(kLibrary, name, &g_inet.module);
    } else {
        proc = GetProcAddress(g_inet.module, name);
    }
    cache = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
    return cache;
}

struct InternetHandleTraits {
    using Type = HINTERNET;
    static Type invalid() { return nullptr; }
    static void close(Type h) {
        if (auto close = Bound(g_inet.closeHandle, "InternetCloseHandle")) close(h);
    }
};
using InternetHandle = win::Owner<InternetHandleTraits>;

InternetHandle OpenInternet(const char* agent) {
    auto open = Bound(g_inet.open, "InternetOpenA");
    if (open == nullptr) return InternetHandle();
    return InternetHandle(open(agent, INTERNET_OPEN_TYPE_PRECONFIG, "", nullptr, 0));
}

void SetTimeouts(HINTERNET internet) {
    auto setOption = Bound(g_inet.setOption, "InternetSetOptionA");
    if (setOption == nullptr) return;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
        DWORD value = kTimeoutMs;
        setOption(internet, option, &value, sizeof value);
    }
}

// --- the response ----------------------------------------------------------------

std::optional<Text> HeaderText(HINTERNET request, DWORD query) {
    auto queryInfo = Bound(g_inet.queryInfo, "HttpQueryInfoA");
    char buffer[kHeaderBuffer];
    DWORD size = sizeof buffer;
    if (queryInfo == nullptr || !queryInfo(request, query, buffer, &size, nullptr) || size >= sizeof buffer)
        return std::nullopt;
    return Text(buffer, size);
}

// Opens the URL and follows its redirects here, at most kMaxRedirects of
// them: the platform's own following goes on for ever on a redirect loop.
InternetHandle OpenUrl(HINTERNET internet, Text url, DWORD flags) {
    auto openUrl = Bound(g_inet.openUrl, "InternetOpenUrlA");
    for (int redirects = 0; openUrl != nullptr && redirects <= kMaxRedirects; ++redirects) {
        InternetHandle request(openUrl(internet, url.c_str(), nullptr, 0, flags | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
        if (!request.valid() || !IsRedirectStatus(HeaderText(request.get(), HTTP_QUERY_STATUS_CODE).value_or("")))
            return request;
        const std::optional<Text> next =
            RedirectTarget(url, HeaderText(request.get(), HTTP_QUERY_LOCATION).value_or(""));
        if (!next) break;
        url = *next;
    }
    return InternetHandle();
}

// Last-Modified as a DOS date-time; 0 when missing or not a date.
uint32_t ServerDate(HINTERNET request) {
    auto queryInfo = Bound(g_inet.queryInfo, "HttpQueryInfoA");
    SYSTEMTIME time{};
    DWORD size = sizeof time;
    if (queryInfo == nullptr ||
        !queryInfo(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &time, &size, nullptr))
        return 0;
    const uint32_t dos = DosDateTimeFromCivil(CivilFromSystemTime(time));
    return IsValidDosDateTime(dos) ? dos : 0;
}

uint32_t TickCount() { return GetTickCount(); }

// --- the block loop -----------------------------------------------------------------

struct Transfer {
    Text urlFileName;
    Text partial;  // empty: into memory
    uint32_t announced = 0;
    uint32_t block = 1;
    TProgBar* progress = nullptr;
};

bool StopRequested(const Transfer& t) { return g_aborted || (t.progress != nullptr && t.progress->Cancelled); }

// WinINet's own error codes have their texts in its library, not in the
// system's table.
Text FailureReason() {
    const DWORD code = GetLastError();
    if (code < INTERNET_ERROR_BASE || code > INTERNET_ERROR_LAST) return LastErrorText();
    char buffer[kResponseBuffer];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, g_inet.module,
                                        code, 0, buffer, sizeof buffer, nullptr);
    if (length > 0 && length < sizeof buffer) return TrimRight(Text(buffer, length));
    return InternetLastResponseText();
}

Text TooLargeForMemory(const Transfer& t) {
    return t.urlFileName + " --- Error downloading file (more than " +
           IntText(static_cast<int64_t>(kMaxMemoryDownload)) + " bytes)";
}

Text ReadFailure(const Transfer& t) {
    const Text reason = FailureReason();
    return t.urlFileName + " --- Error downloading file" + (reason.empty() ? Text() : " (" + reason + ")");
}

// The wait before each block, kBlockWaitMs on average. A wait that the
// system ends late (on a loaded machine a timer can wake many milliseconds
// after its time) shortens the following ones until the time is made up;
// every wait, a shortened one too, first dispatches the window's messages.
class BlockCadence {
public:
    void Wait() {
        const double start = PreciseNowMs();
        const double due = static_cast<double>(kBlockWaitMs) - late_;
        WaitPumping(0, due >= 1 ? static_cast<int64_t>(due + 0.5) : 0);
        const double late = late_ + PreciseNowMs() - start - static_cast<double>(kBlockWaitMs);
        late_ = std::min(std::max(late, 0.0), kMostLateMs);
    }

private:
    // A long stall is not made up in full: no burst of unwaited blocks.
    static constexpr double kMostLateMs = 100;
    double late_ = 0;
};

// Reads block by block until the body ends, a read fails or the download is
// stopped; the error of a failed read, else empty.
Text ReadBody(HINTERNET request, const Transfer& t, TDownloadResult& result) {
    auto readFile = Bound(g_inet.readFile, "InternetReadFile");
    TBytesRate rate(t.announced > kShowKBAbove, t.announced > kShowMBAbove, TickCount);
    char buffer[kReadBuffer];
    uint64_t total = 0;
    Text error;
    DWORD got = 0;
    BlockCadence cadence;
    // Held open for the download: opening and closing it for every 8 KB
    // block costs a tenth of the block's wait. Others may still read it.
    platform::File partial = t.partial.empty() ? platform::File() : platform::File::OpenAppend(t.partial);
    if (partial.valid()) partial.SeekEnd();
    do {
        cadence.Wait();
        got = 0;
        const bool read = readFile != nullptr && readFile(request, buffer, t.block, &got);
        if (read && t.partial.empty() && result.data.size() + got > kMaxMemoryDownload) {
            error = TooLargeForMemory(t);
            got = 0;
        } else if (read) {
            total += got;
            if (!t.partial.empty()) {
                partial.Write(buffer, got);
            } else {
                result.data.append(buffer, got);
            }
        } else {
            error = ReadFailure(t);
            got = 0;
        }
        const Text status = rate.ProgressText(t.announced, total, got);
        if (read && got > 0 && t.progress != nullptr) t.progress->Advance(status);
    } while (got > 0 && !StopRequested(t));
    return error;
}

// The first bytes of what the server sent instead of the file: enough to
// tell an HTML error page.
Text RefusedBody(HINTERNET request) {
    auto readFile = Bound(g_inet.readFile, "InternetReadFile");
    Text head(kErrorPageProbe, '\0');
    DWORD got = 0;
    size_t done = 0;
    while (readFile != nullptr && done < head.size() &&
           readFile(request, &head[done], static_cast<DWORD>(head.size() - done), &got) && got > 0)
        done += got;
    head.resize(done);
    return head;
}

// A status other than 2xx: nothing is kept but an HTML error page's first
// bytes where a download into memory is looked at (the error-page rules
// judge it there); the error is the 404 text for such a page, else the
// status the server answered.
Text Refusal(HINTERNET request, const Text& url, const Text& target, const Text& status, TDownloadResult& result) {
    result.serverRefused = true;
    const Text head = RefusedBody(request);
    if (target.empty() && IsErrorPageText(head)) result.data = head;
    const Text reason = HeaderText(request, HTTP_QUERY_STATUS_TEXT).value_or("");
    return ErrorPageMessage(Text(), head, url, url + " --- Server answered " + Trim(status + " " + reason));
}

void StartProgress(const Transfer& t) {
    if (t.progress == nullptr) return;
    t.progress->Start(ProgressPosition(0, t.block), ProgressMax(t.announced, t.block));
    t.progress->ShowCaption(t.urlFileName);
}

// The rest of a download once its URL has opened: size and date, the
// partial file, the body, and the partial file made the target when its size
// is the announced one.
Text Download(HWND window, HINTERNET request, const Text& url, const Text& target, TProgBar* progress,
              TDownloadResult& result) {
    Transfer t;
    t.urlFileName = UrlFileName(url);
    t.progress = progress;
    const Text status = HeaderText(request, HTTP_QUERY_STATUS_CODE).value_or("");
    if (!IsSuccessStatus(status)) return Refusal(request, url, target, status, result);
    t.announced = AnnouncedSize(HeaderText(request, HTTP_QUERY_CONTENT_LENGTH));
    const uint32_t date = ServerDate(request);
    if (t.announced == 0) return url + " --- File Not Found !";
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
    Text error = ReadBody(request, t, result);
    if (g_aborted) error = "Download Aborted";
    // A body cut short must not pass for the whole file.
    if (error.empty() && target.empty() && t.announced != kUnknownSize && result.data.size() != t.announced) {
        error = t.urlFileName + " --- Error downloading file (" + IntText(static_cast<int64_t>(result.data.size())) +
                " of " + IntText(t.announced) + " bytes arrived)";
    }
    if (!error.empty() && target.empty()) result.data.clear();
    if (!t.partial.empty() && FileSizeByName(t.partial) == t.announced) {
        DeleteFileA(target.c_str());
        MoveFileA(t.partial.c_str(), target.c_str());
    }
    return error;
}

}  // namespace

TDownloadResult HTTP_DownloadFile_Incremental(HWND window, const Text& url, const Text& target, TProgBar* progress) {
    TDownloadResult result;
    InternetHandle internet = OpenInternet(kDownloadAgent);
    if (!internet.valid()) {
        result.error = "Unable to initialize \"WinINet.dll\"";
    } else {
        SetTimeouts(internet.get());
        const std::optional<Text> openable = OpenableUrl(url);
        InternetHandle request;
        if (openable) request = OpenUrl(internet.get(), *openable, INTERNET_FLAG_RELOAD);
        if (!request.valid()) {
            result.error = "Unable to open Internet Connection: " + url;
        } else {
            result.error = Download(window, request.get(), url, target, progress, result);
        }
    }
    if (!result.error.empty()) {
        Trace() << GetCurrentProcessId() << " HTTP_DownloadFile_Incremental: " << result.error << trace::endl;
    }
    return result;
}

int32_t HTTP_GetFileSize(const Text& url) {
    // No other protocol is spoken, whatever a publication names.
    if (!IsWebScheme(url)) return -1;
    {
        // A first request that is answered and dropped, as the size query has
        // always done (it may warm a proxy or the cache).
        InternetHandle internet = OpenInternet(kSizeAgent);
        if (internet.valid()) OpenUrl(internet.get(), url, 0);
    }
    InternetHandle internet = OpenInternet(kSizeAgent);
    if (!internet.valid()) return -1;
    InternetHandle request = OpenUrl(internet.get(), url, 0);
    if (!request.valid()) return -1;
    // An error page's length is not the file's.
    const bool found = IsSuccessStatus(HeaderText(request.get(), HTTP_QUERY_STATUS_CODE).value_or(""));
    const uint32_t announced = AnnouncedSize(HeaderText(request.get(), HTTP_QUERY_CONTENT_LENGTH));
    const int32_t size = !found || announced > INT32_MAX ? -1 : static_cast<int32_t>(announced);
    Trace() << "HTTP_GetFileSize=" << size << "  " << url << trace::endl;
    return size;
}

bool IsInternetConnected(Text* reason) {
    auto getConnectedState = Bound(g_inet.getConnectedState, "InternetGetConnectedState");
    DWORD flags = 0;
    const bool connected = getConnectedState != nullptr && getConnectedState(&flags, 0);
    if (!connected && reason != nullptr) *reason = LastErrorText();
    return connected;
}

Text InternetLastResponseText() {
    auto lastResponseInfo = Bound(g_inet.lastResponseInfo, "InternetGetLastResponseInfoA");
    char buffer[kResponseBuffer] = {};
    DWORD error = 0;
    DWORD length = kResponseBuffer;
    if (lastResponseInfo == nullptr || !lastResponseInfo(&error, buffer, &length)) return Text();
    return Text(buffer, strnlen(buffer, kResponseBuffer));
}

void SetDownloadAbort(bool aborted) { g_aborted = aborted; }

bool DownloadAborted() { return g_aborted; }

void ReleaseWinINet() {
    const HMODULE module = g_inet.module;
    g_inet = WinINet();
    if (module != nullptr) FreeLibrary(module);
}
