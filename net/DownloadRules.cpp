// Address handling and download arithmetic.
#include "net/DownloadRules.h"

#include <algorithm>
#include <cmath>

#include "util/Dates.h"
#include "util/Numbers.h"

namespace {

constexpr char kDefaultScheme[] = "http://";

// Only ASCII letters can form a scheme.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// DEL counts as a control character too.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Length of a leading "letters://", 0 when there is none.
size_t SchemeLength(const Text& url) {
    size_t i = 0;
    while (i < url.size() && IsLetter(url[i])) ++i;
    return i > 0 && url.compare(i, 3, "://") == 0 ? i + 3 : 0;
}

bool IsHttps(const Text& url) { return StartsWith("https://", url, true); }

// The absolute address a Location names, seen from the address answered.
std::optional<Text> ResolvedLocation(const Text& from, const Text& location) {
    // A Location is only resolved against an address that has a scheme. Every result goes through
    // OpenableUrl.
    const Text to = Trim(location);
    const size_t scheme = SchemeLength(from);
    if (to.empty() || scheme == 0) return std::nullopt;
    if (SchemeLength(to) > 0) return OpenableUrl(to);
    if (to.compare(0, 2, "//") == 0) return OpenableUrl(from.substr(0, scheme - 2) + to);
    // End of the host part: the first "/", "?" or "#" after the scheme, or the end of the address.
    const size_t pathStart = std::min(from.find_first_of("/?#", scheme), from.size());
    if (to[0] == '/') return OpenableUrl(from.substr(0, pathStart) + to);
    const size_t queryStart = std::min(from.find_first_of("?#", pathStart), from.size());
    const size_t slash = from.rfind('/', queryStart - 1);
    const Text folder = slash == Text::npos || slash < pathStart ? from.substr(0, pathStart) + "/"
                                                                 : from.substr(0, slash + 1);
    return OpenableUrl(folder + to);
}

}  // namespace

bool IsWebScheme(const Text& url) { return StartsWith("http://", url, true) || IsHttps(url); }

std::optional<Text> OpenableUrl(const Text& url) {
    // The control test runs on the whole trimmed address, path and query included.
    const Text trimmed = Trim(url);
    for (char c : trimmed) {
        if (IsControl(c)) return std::nullopt;
    }
    const size_t scheme = SchemeLength(trimmed);
    if (scheme > 0 && !IsWebScheme(trimmed)) return std::nullopt;
    const Text full = scheme > 0 ? trimmed : kDefaultScheme + trimmed;
    // sizeof counts the terminating NUL, hence the minus one: 7.
    const size_t hostStart = scheme > 0 ? scheme : sizeof kDefaultScheme - 1;
    size_t hostEnd = full.find_first_of("/?#", hostStart);
    if (hostEnd == Text::npos) hostEnd = full.size();
    const Text host = full.substr(hostStart, hostEnd - hostStart);
    // "user@" in front of the host and ":port" behind it are not the host.
    const size_t at = host.rfind('@');
    Text name = at == Text::npos ? host : host.substr(at + 1);
    name = name.substr(0, !name.empty() && name[0] == '[' ? name.find(']') : name.find(':'));
    // The blank test covers the whole host, user and port included.
    if (name.empty() || host.find(' ') != Text::npos) return std::nullopt;
    // Only what follows the host (path, query, fragment) has its blanks escaped.
    return full.substr(0, hostEnd) + ReplaceAll(full.substr(hostEnd), " ", "%20");
}

bool IsRedirectStatus(const Text& statusCode) {
    const Text code = Trim(statusCode);
    return code == "301" || code == "302" || code == "303" || code == "307" || code == "308";
}

bool IsSuccessStatus(const Text& statusCode) {
    const Text code = Trim(statusCode);
    // Exactly three characters: "2" and two digits, after trimming.
    return code.size() == 3 && code[0] == '2' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9';
}

std::optional<Text> RedirectTarget(const Text& from, const Text& location) {
    std::optional<Text> to = ResolvedLocation(from, location);
    // A redirect from https to http gives nothing; http to https is kept.
    if (to && IsHttps(from) && !IsHttps(*to)) return std::nullopt;
    return to;
}

Text UrlFileName(const Text& url) { return FileNamePart(ReplaceChar(url, '/', '\\')); }

Text PartialFileName(const Text& target, uint32_t announcedSize, uint32_t serverDate) {
    // The sum wraps at 32 bits: 4294967295 + 2 gives ".1".
    const uint32_t sum = announcedSize + serverDate;
    return target + "." + IntText(sum);
}

uint32_t AnnouncedSize(const std::optional<Text>& contentLength) {
    int64_t value = 0;
    // A negative value, or one equal to kUnknownSize, is read as unknown, since such a size cannot
    // be told apart from the unknown size.
    if (!contentLength || !TryParseInt64(*contentLength, value) || value < 0 || value >= kUnknownSize)
        return kUnknownSize;
    return static_cast<uint32_t>(value);
}

uint32_t DownloadBlockSize(uint32_t announcedSize) {
    // An announced size of 5 gives 0 before clamping and so 1; the unknown size gives 8192.
    return static_cast<uint32_t>(Clamp64(announcedSize / 10, 1, kReadBuffer));
}

int ProgressMax(uint32_t announcedSize, uint32_t blockSize) {
    const uint64_t block = blockSize == 0 ? 1 : blockSize;
    // Worked in 64 bits, so size + block - 1 cannot wrap. A block of 0 counts as 1. 20000 bytes in
    // blocks of 2000 give 10 + 1 = 11; the unknown size in 8192-byte blocks gives 524289.
    return static_cast<int>((announcedSize + block - 1) / block + 1);
}

int ProgressPosition(uint64_t done, uint32_t blockSize) {
    const double block = blockSize == 0 ? 1.0 : blockSize;
    // llround rounds halves away from zero: 3000 bytes done in blocks of 2000 are 1.5, so 2, and
    // position 3.
    return static_cast<int>(std::llround(static_cast<double>(done) / block) + 1);
}

Text WebAddress(const Text& source, const Text& fileName) { return source + "/" + fileName; }

Text LocalCopyPath(const Text& source, const Text& fileName) { return SetBackslash(source, true) + fileName; }

Text DownloadTarget(const Text& tempFolder, const Text& fileName) { return SetBackslash(tempFolder, true) + fileName; }

int ProgressSteps(uint64_t doneBefore, uint64_t doneNow, uint32_t blockSize) {
    const uint64_t block = blockSize == 0 ? 1 : blockSize;
    // Counts blocks begun, rounding up. With a block of 100, 150 bytes have begun 2 blocks and 310
    // bytes 4, giving 2 steps. A count that shrinks gives 0, and the result is capped at
    // INT32_MAX.
    const uint64_t before = (doneBefore + block - 1) / block;
    const uint64_t now = (doneNow + block - 1) / block;
    return now > before ? static_cast<int>(Min64(static_cast<int64_t>(now - before), INT32_MAX)) : 0;
}

uint32_t PacedReadSize(uint64_t bytesPerSecond) {
    constexpr uint64_t kSmallestRead = 512;
    // Split into thousands and the rest so the product with kSliceMs cannot overflow. 100000 B/s
    // gives 1500 bytes; 10000 B/s gives 150, raised to 512; a rate of 0 also gives 512.
    const uint64_t perSlice = bytesPerSecond / 1000 * kSliceMs + bytesPerSecond % 1000 * kSliceMs / 1000;
    return static_cast<uint32_t>(std::min<uint64_t>(std::max(perSlice, kSmallestRead), kLineRead));
}

int64_t PacedWaitMs(uint64_t bytesDone, int64_t elapsedMs, uint64_t bytesPerSecond) {
    if (bytesPerSecond == 0) return 0;
    // Whole seconds and the rest apart: no product overflows.
    const uint64_t dueMs = bytesDone / bytesPerSecond * 1000 + bytesDone % bytesPerSecond * 1000 / bytesPerSecond;
    // Capped before the signed cast, so a huge due time stays positive.
    const int64_t due = static_cast<int64_t>(std::min<uint64_t>(dueMs, INT64_MAX));
    return due > elapsedMs ? due - elapsedMs : 0;
}

uint32_t LineReadBytes(uint64_t recentBytes, double recentMs) {
    if (recentBytes == 0) return 0;
    // No time passed, or a negative time, means the full kLineRead. 30000 bytes in 100 ms give
    // 4500 bytes per 15 ms slice.
    const double perSlice = recentMs > 0 ? static_cast<double>(recentBytes) * kSliceMs / recentMs : kLineRead;
    // Compared as a double before the cast, so a huge rate cannot overflow the conversion.
    return perSlice >= kLineRead ? kLineRead : static_cast<uint32_t>(perSlice);
}

// The shift is clamped to 0 to 10: resume 1 waits 1000 ms, 2 waits 2000, 3 waits 4000. Zero or
// negative numbers wait 1000, and any from 11 on wait 1024000.
int64_t ResumePauseMs(int resumeNumber) { return int64_t{1000} << Clamp64(resumeNumber - 1, 0, 10); }

bool IsPartialFileOf(const Text& targetName, const Text& fileName) {
    // Counts the characters after "<name>."; it is 0 when the file name is not longer than the
    // name plus one. Checking that count first keeps the index of the "." in range. Ten digits
    // hold any 32-bit sum from PartialFileName.
    const size_t digits = fileName.size() - std::min(fileName.size(), targetName.size() + 1);
    if (digits == 0 || digits > 10 || !SameText(fileName.substr(0, targetName.size()), targetName) ||
        fileName[targetName.size()] != '.')
        return false;
    for (size_t i = targetName.size() + 1; i < fileName.size(); ++i) {
        if (fileName[i] < '0' || fileName[i] > '9') return false;
    }
    return true;
}

bool IsSafeHeaderValue(const Text& value) {
    if (value.empty() || value.size() > kMaxHeaderValue) return false;
    for (char c : value) {
        // A byte of 0x80 or above is refused either way: negative where char is signed, above 0x7E
        // where it is not.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

Text ResumeValidator(const Text& lastModified, const Text& etag) {
    if (IsSafeHeaderValue(lastModified)) return lastModified;
    // The ETag must start with a double quote, so a weak "W/..." tag cannot be used for If-Range.
    if (IsSafeHeaderValue(etag) && etag[0] == '"') return etag;
    return Text();
}

Text RangeHeaders(uint64_t from, const Text& validator) {
    return "Range: bytes=" + IntText(static_cast<int64_t>(from)) + "-\r\nIf-Range: " + validator + "\r\n";
}

namespace {

// Decimal digits only, no sign, no blank, at most 19 of them.
std::optional<uint64_t> PlainNumber(const Text& text) {
    // Nineteen digits never overflow 64 bits: 9999999999999999999 is below 2^64.
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

std::optional<TContentRange> ParseContentRange(const Text& value) {
    const Text text = Trim(value);
    constexpr char kUnit[] = "bytes ";
    if (!StartsWith(kUnit, text, true)) return std::nullopt;
    const size_t dash = text.find('-');
    const size_t slash = text.find('/');
    if (dash == Text::npos || slash == Text::npos || dash > slash) return std::nullopt;
    const size_t start = sizeof kUnit - 1;
    // The numbers start right after "bytes ", so an extra blank there makes the value refused.
    // "bytes 0-499/1000" gives {0, 499, 1000}.
    const auto first = PlainNumber(text.substr(start, dash - start));
    const auto last = PlainNumber(text.substr(dash + 1, slash - dash - 1));
    const auto total = PlainNumber(text.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return TContentRange{*first, *last, *total};
}

bool AnswersRange(const std::optional<Text>& contentRange, const std::optional<Text>& contentLength, uint64_t from,
                  uint64_t size) {
    const auto range = contentRange ? ParseContentRange(*contentRange) : std::nullopt;
    // These tests give from < size, so size - from below cannot wrap. For from 500 and size 1000
    // the answer must be "bytes 500-999/1000", with a Content-Length of 500 when one is sent.
    if (!range || range->first != from || range->total != size || range->last + 1 != size) return false;
    if (!contentLength) return true;
    const auto length = PlainNumber(Trim(*contentLength));
    return length && *length == size - from;
}

std::optional<uint32_t> ProbedSize(const std::optional<Text>& contentRange) {
    const auto range = contentRange ? ParseContentRange(*contentRange) : std::nullopt;
    // Only "bytes 0-0/total" is accepted. ParseContentRange already makes total above last, so the
    // size is never 0.
    if (!range || range->first != 0 || range->last != 0 || range->total >= kUnknownSize) return std::nullopt;
    return static_cast<uint32_t>(range->total);
}

Text ConditionalHeaders(const Text& lastModified, const Text& etag) {
    Text headers;
    // Each header is added only when its validator is safe, so the result may hold none, one or
    // both.
    if (IsSafeHeaderValue(lastModified)) headers += "If-Modified-Since: " + lastModified + "\r\n";
    if (IsSafeHeaderValue(etag)) headers += "If-None-Match: " + etag + "\r\n";
    return headers;
}

Text ETagFromIni(const Text& stored) {
    // Empty, already quoted and weak "W/" tags come back unchanged; abc becomes "abc".
    if (stored.empty() || stored[0] == '"' || StartsWith("W/", stored, false)) return stored;
    return "\"" + stored + "\"";
}

bool IsBusyStatus(const Text& statusCode) {
    const Text code = Trim(statusCode);
    return code == "429" || code == "503";
}

namespace {

// A month's index plus one is its number.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Sun, 06 Nov 1994 08:49:37 GMT" as a UTC date-time.
std::optional<double> ImfFixdate(const Text& text) {
    // Fixed positions: day at 5, month at 8, year at 12, time at 17, 20 and 23. The weekday
    // letters are not checked.
    if (text.size() != 29 || text.compare(3, 2, ", ") != 0 || text.compare(25, 4, " GMT") != 0 || text[7] != ' ' ||
        text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':')
        return std::nullopt;
    const auto day = PlainNumber(text.substr(5, 2));
    const auto year = PlainNumber(text.substr(12, 4));
    const auto hour = PlainNumber(text.substr(17, 2));
    const auto minute = PlainNumber(text.substr(20, 2));
    const auto second = PlainNumber(text.substr(23, 2));
    int month = 0;
    while (month < 12 && text.compare(8, 3, kMonths[month]) != 0) ++month;
    // A second of 60 is allowed for a leap second.
    if (!day || !year || !hour || !minute || !second || month == 12 || *day < 1 || *day > 31 || *year < 1900 || *year > 9999 ||
        *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    CivilTime civil;
    civil.year = static_cast<int>(*year);
    civil.month = month + 1;
    civil.day = static_cast<int>(*day);
    civil.hour = static_cast<int>(*hour);
    civil.minute = static_cast<int>(*minute);
    civil.second = static_cast<int>(*second);
    return DateTimeFromCivil(civil);
}

}  // namespace

std::optional<int64_t> RetryAfterSeconds(const Text& value, double nowUtc) {
    const Text text = Trim(value);
    // Delta-seconds larger than a day are capped at a day.
    if (const auto seconds = PlainNumber(text))
        return static_cast<int64_t>(std::min<uint64_t>(*seconds, kMostRetryAfterSeconds));
    const auto date = ImfFixdate(text);
    if (!date) return std::nullopt;
    // llround rounds as round does and is in the stub already. Its range
    // holds any date up to 9999 seen from today; one far in the past comes
    // out negative, 0 seconds either way.
    const double seconds = static_cast<double>(std::llround((*date - nowUtc) * 86400.0));
    // Written as a negation so that a NaN difference also gives 0.
    if (!(seconds > 0)) return 0;
    return static_cast<int64_t>(std::min(seconds, static_cast<double>(kMostRetryAfterSeconds)));
}
