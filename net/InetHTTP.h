// The HTTP client: one file downloaded over WinINet on the user-interface
// thread, with progress through the progress object, the window served
// between reads, an abort flag, and a partial file that becomes the target
// only when its size is the size the server announced. A download the user
// waits for reads at the line's speed; one in the background keeps a gentle
// pace. A partial file of an earlier run is resumed where the server still
// has that file, a read that breaks is resumed within the run, a copy the
// caller keeps is fetched only when it changed, a busy server's Retry-After
// is handed back, and a proxy that asks for credentials gets the system's
// prompt where a person is there to answer it. WinINet is bound by name on
// first use and kept by the process's TInternet until it is released.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "ui/VProgBar.h"
#include "util/Failure.h"
#include "util/Text.h"
#include "util/Utils.h"

struct TWinINet;

// The client's state in one process (start-up keeps it in its context):
// WinINet and the abort flag.
class TInternet {
public:
    explicit TInternet(const TWaits& waits);
    ~TInternet();
    TInternet(const TInternet&) = delete;
    TInternet& operator=(const TInternet&) = delete;

    // The abort flag: a running download stops after its current block when
    // set. The stub window sets it; whoever starts a download clears it.
    void SetAbort(bool aborted) { aborted_ = aborted; }
    bool Aborted() const { return aborted_; }
    // WinINet's functions, bound on first use; null (and bound again at the
    // next call) while the library or one of its functions is missing.
    const TWinINet* Api();
    // Frees WinINet; called once when the program ends.
    void Release();
    const TWaits& waits() const { return waits_; }

private:
    const TWaits& waits_;
    bool aborted_ = false;
    std::unique_ptr<TWinINet> api_;
};

// How a download shares the line and the window's time.
enum class TPaceKind {
    // The user waits: reads of up to kLineRead bytes back to back, the
    // window served and the progress reported once a slice has passed.
    Line,
    // In the background: one read of at most a block (8 KiB) after each
    // 2 ms pumping wait, or, with a rate, reads spaced to that rate.
    Gentle,
};
struct TDownloadPace {
    TPaceKind kind = TPaceKind::Gentle;
    uint64_t bytesPerSecond = 0;  // Gentle only; 0: one block per wait
};

struct TDownloadOptions {
    TDownloadPace pace;
    // The validators of a copy the caller keeps (as a server sent them):
    // asked as If-Modified-Since / If-None-Match, so that an unchanged file
    // is answered 304 and not sent again.
    Text ifModifiedSince;
    Text ifNoneMatch;
};

struct TDownloadResult {
    // Empty on success (the target file may still be missing: a size
    // mismatch); otherwise the failure, its detail the text a user reads.
    // ServerRefused: a status other than 2xx, no target, and in memory at
    // most an HTML error page's first bytes; the detail is the 404 text for
    // such a page, else the status.
    TFailure failure;
    Text data;  // the downloaded bytes when no target path was given
    // 304 to a conditional request: the caller's copy stands; nothing was
    // downloaded and no file touched.
    bool notModified = false;
    // A 429 or 503 answer's Retry-After in seconds (at most a day).
    std::optional<int64_t> retryAfterSeconds;
    // The validators of the file that arrived (empty when the server sent
    // none or they are unusable), for the caller's next conditional request.
    Text lastModified;
    Text etag;
    uint64_t resumedFrom = 0;  // bytes of an earlier run's partial file kept
    int resumes = 0;           // reads that broke and were resumed in this run
};

// Downloads the URL into the target (empty: into the result's data). A
// window handle above 10 is shown first and is the owner of the proxy's
// credential prompt (no window: no prompt); the progress object may be
// null. Only http and https are spoken, also when redirected (never from
// https to http). A download into memory holds at most kMaxMemoryDownload
// bytes and must bring the whole announced length.
TDownloadResult HTTP_DownloadFile_Incremental(TInternet& internet, HWND window, const Text& url, const Text& target,
                                              TProgBar* progress, const TDownloadOptions& options = {});
// The Content-Length the server announces for the URL (used unchanged, http
// and https only); -1 when it announces none, answers other than 2xx or the
// URL cannot be opened.
int32_t HTTP_GetFileSize(TInternet& internet, const Text& url);
// Whether the system reports an Internet connection; the reason when not.
bool IsInternetConnected(TInternet& internet, Text* reason = nullptr);
// The server's last response text (at most 1023 characters); empty when
// there is none.
Text InternetLastResponseText(TInternet& internet);
