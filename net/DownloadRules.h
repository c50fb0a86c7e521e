// The download's arithmetic and address handling that need no Windows: the
// address actually opened, the names derived from it and from the target,
// the size the server announced, the block and progress numbers, the pace
// of reads, and the headers of resumed and conditional requests and of a
// busy server, all of which come from the network and are checked here.
#pragma once

#include <cstdint>
#include <optional>

#include "util/Text.h"

// The announced size when the server sends no usable Content-Length.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint32_t kReadBuffer = 8192;

// The address to open, or nothing when it cannot name a file on a web
// server: an address that starts with "http://" or "https://" (any case)
// keeps it, one without a scheme gets "http://" in front, and one with any
// other scheme ("ftp://", "file://", ...) is refused; blanks around it are
// dropped and blanks inside its path are escaped as "%20". An address
// without a host, with a blank or a control character in its host, or a
// control character anywhere, gives nothing.
std::optional<Text> OpenableUrl(const Text& url);
// The address starts with "http://" or "https://" (any case).
bool IsWebScheme(const Text& url);
// Redirects followed before a download gives up (the platform's own
// following may go on for ever).
constexpr int kMaxRedirects = 10;
bool IsRedirectStatus(const Text& statusCode);
// A status of 200 to 299: the server sends what was asked for.
bool IsSuccessStatus(const Text& statusCode);
// The address a redirect's Location leads to from the address answered:
// absolute, scheme-relative ("//host/..."), rooted ("/...") or relative to
// the answered address's folder; nothing when the result is not openable,
// and from "https://" to "http://" (a redirect must not drop the
// protection of the connection).
std::optional<Text> RedirectTarget(const Text& from, const Text& location);

// A download into memory (an information file) holds at most this many
// bytes: the bound of the agent's INI files.
constexpr uint64_t kMaxMemoryDownload = 4u << 20;
// The URL with "/" read as "\", its last path component: the name shown
// beside the progress bars.
Text UrlFileName(const Text& url);
// Where the download goes before its size is proven: the target, ".", and
// (announced size + server date) in 32 bits, wrapping.
Text PartialFileName(const Text& target, uint32_t announcedSize, uint32_t serverDate);

// The Content-Length header's text as the announced size: a decimal number
// that fits below kUnknownSize, else kUnknownSize (missing, not a number,
// or too large to be told apart from the unknown size).
uint32_t AnnouncedSize(const std::optional<Text>& contentLength);
// A tenth of the announced size, at least 1 and at most kReadBuffer bytes.
uint32_t DownloadBlockSize(uint32_t announcedSize);
// The progress bar's range: (size / block, rounded up) + 1; and its position
// for the bytes done: done / block to the nearest whole number, + 1.
int ProgressMax(uint32_t announcedSize, uint32_t blockSize);
int ProgressPosition(uint64_t done, uint32_t blockSize);

// The web setup's full setup: its address (folder + "/" + name), where a
// copy beside the stub would lie (folder with one "\" + name) and where the
// download goes (temporary folder with one "\" + name).
Text WebAddress(const Text& source, const Text& fileName);
Text LocalCopyPath(const Text& source, const Text& fileName);
Text DownloadTarget(const Text& tempFolder, const Text& fileName);

// --- the pace of reads ---------------------------------------------------------------
// A download the user waits for reads blocks of up to kLineRead bytes back to
// back and serves the window (and reports progress) once a slice has passed.
constexpr uint32_t kLineRead = 65536;
constexpr int64_t kSliceMs = 15;
// The bar's steps for the bytes done since the last report: the blocks of
// blockSize begun by then that had not been begun before (one step per
// block read, as block-sized reads step it).
int ProgressSteps(uint64_t doneBefore, uint64_t doneNow, uint32_t blockSize);
// A paced download at a rate (bytes per second, above 0): the bytes of one
// read, a slice's worth between 512 bytes and kLineRead; and how long to
// wait before the next read so that the bytes done are not ahead of the rate
// (0 when they are behind).
uint32_t PacedReadSize(uint64_t bytesPerSecond);
int64_t PacedWaitMs(uint64_t bytesDone, int64_t elapsedMs, uint64_t bytesPerSecond);
// What a read of the line pace may ask for: a slice's worth at the rate the
// line brought the recent bytes in the recent milliseconds, at most
// kLineRead (also when no time has passed); 0 before a byte came.
uint32_t LineReadBytes(uint64_t recentBytes, double recentMs);

// --- resuming ----------------------------------------------------------------------------
// A read that breaks is resumed this many times within a run, after pauses
// of 1, 2 and 4 seconds.
constexpr int kResumeTries = 3;
int64_t ResumePauseMs(int resumeNumber);  // 1-based
// The file name is a partial file of the target's name: "<name>.<digits>".
bool IsPartialFileOf(const Text& targetName, const Text& fileName);
// A header value that may go back to a server: 1 to kMaxHeaderValue
// printable ASCII characters (no line break can end the header early).
constexpr size_t kMaxHeaderValue = 256;
bool IsSafeHeaderValue(const Text& value);
// What If-Range names the file by: its Last-Modified, else a strong ETag;
// empty (no resume) when neither is usable.
Text ResumeValidator(const Text& lastModified, const Text& etag);
// The request headers: the rest of a file from a byte on, while the file
// is still the one the validator names; and the first byte alone, which
// tells a file's size and date before its rest is asked for.
Text RangeHeaders(uint64_t from, const Text& validator);
constexpr char kProbeHeaders[] = "Range: bytes=0-0\r\n";
// Content-Range "bytes first-last/total" with numbers (no "*").
struct TContentRange {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t total = 0;
};
std::optional<TContentRange> ParseContentRange(const Text& value);
// A 206 that answers "bytes=from-" of the file of the size: the range
// begins at from, runs to the file's end, the total is the size, and a
// Content-Length (when sent) is the rest's.
bool AnswersRange(const std::optional<Text>& contentRange, const std::optional<Text>& contentLength, uint64_t from,
                  uint64_t size);
// A 206 that answers the first-byte probe: the file's size (below
// kUnknownSize), else nothing.
std::optional<uint32_t> ProbedSize(const std::optional<Text>& contentRange);

// --- conditional requests and a busy server ----------------------------------------
// If-Modified-Since and If-None-Match for a copy kept with these validators;
// a validator that is not safe is left out.
Text ConditionalHeaders(const Text& lastModified, const Text& etag);
// An ETag as an INI file gives it back: the platform drops the double
// quotes around a value, so a bare tag gets them again ("W/" ones keep theirs).
Text ETagFromIni(const Text& stored);
// 429 Too Many Requests and 503 Service Unavailable: come back later.
bool IsBusyStatus(const Text& statusCode);
// A server asks for at most this long a break.
constexpr int64_t kMostRetryAfterSeconds = 86400;
// Retry-After as seconds from now, bounded to a day: delta-seconds, or an
// HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") measured from now
// given as UTC date-time (days since 30 December 1899); a date in the past
// is 0. Nothing for any other text.
std::optional<int64_t> RetryAfterSeconds(const Text& value, double nowUtc);
