// The download's arithmetic and address handling that need no Windows: the
// address actually opened, the names derived from it and from the target,
// the size the server announced, and the block and progress numbers.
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
