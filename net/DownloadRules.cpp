// Address handling and download arithmetic.
#include "net/DownloadRules.h"

#include <algorithm>
#include <cmath>

#include "util/Numbers.h"

namespace {

constexpr char kDefaultScheme[] = "http://";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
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
    const Text to = Trim(location);
    const size_t scheme = SchemeLength(from);
    if (to.empty() || scheme == 0) return std::nullopt;
    if (SchemeLength(to) > 0) return OpenableUrl(to);
    if (to.compare(0, 2, "//") == 0) return OpenableUrl(from.substr(0, scheme - 2) + to);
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
    const Text trimmed = Trim(url);
    for (char c : trimmed) {
        if (IsControl(c)) return std::nullopt;
    }
    const size_t scheme = SchemeLength(trimmed);
    if (scheme > 0 && !IsWebScheme(trimmed)) return std::nullopt;
    const Text full = scheme > 0 ? trimmed : kDefaultScheme + trimmed;
    const size_t hostStart = scheme > 0 ? scheme : sizeof kDefaultScheme - 1;
    size_t hostEnd = full.find_first_of("/?#", hostStart);
    if (hostEnd == Text::npos) hostEnd = full.size();
    const Text host = full.substr(hostStart, hostEnd - hostStart);
    // "user@" in front of the host and ":port" behind it are not the host.
    const size_t at = host.rfind('@');
    Text name = at == Text::npos ? host : host.substr(at + 1);
    name = name.substr(0, !name.empty() && name[0] == '[' ? name.find(']') : name.find(':'));
    if (name.empty() || host.find(' ') != Text::npos) return std::nullopt;
    return full.substr(0, hostEnd) + ReplaceAll(full.substr(hostEnd), " ", "%20");
}

bool IsRedirectStatus(const Text& statusCode) {
    const Text code = Trim(statusCode);
    return code == "301" || code == "302" || code == "303" || code == "307" || code == "308";
}

bool IsSuccessStatus(const Text& statusCode) {
    const Text code = Trim(statusCode);
    return code.size() == 3 && code[0] == '2' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9';
}

std::optional<Text> RedirectTarget(const Text& from, const Text& location) {
    std::optional<Text> to = ResolvedLocation(from, location);
    if (to && IsHttps(from) && !IsHttps(*to)) return std::nullopt;
    return to;
}

Text UrlFileName(const Text& url) { return FileNamePart(ReplaceChar(url, '/', '\\')); }

Text PartialFileName(const Text& target, uint32_t announcedSize, uint32_t serverDate) {
    const uint32_t sum = announcedSize + serverDate;
    return target + "." + IntText(sum);
}

uint32_t AnnouncedSize(const std::optional<Text>& contentLength) {
    int64_t value = 0;
    if (!contentLength || !TryParseInt64(*contentLength, value) || value < 0 || value >= kUnknownSize)
        return kUnknownSize;
    return static_cast<uint32_t>(value);
}

uint32_t DownloadBlockSize(uint32_t announcedSize) {
    return static_cast<uint32_t>(Clamp64(announcedSize / 10, 1, kReadBuffer));
}

int ProgressMax(uint32_t announcedSize, uint32_t blockSize) {
    const uint64_t block = blockSize == 0 ? 1 : blockSize;
    return static_cast<int>((announcedSize + block - 1) / block + 1);
}

int ProgressPosition(uint64_t done, uint32_t blockSize) {
    const double block = blockSize == 0 ? 1.0 : blockSize;
    return static_cast<int>(std::llround(static_cast<double>(done) / block) + 1);
}

Text WebAddress(const Text& source, const Text& fileName) { return source + "/" + fileName; }

Text LocalCopyPath(const Text& source, const Text& fileName) { return SetBackslash(source, true) + fileName; }

Text DownloadTarget(const Text& tempFolder, const Text& fileName) { return SetBackslash(tempFolder, true) + fileName; }
