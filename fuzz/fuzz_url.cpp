// Address handling on any text: an opened address has a scheme, no control
// character and no blank; the derived names never grow past their inputs.
// The headers of resumed, conditional and refused answers on any text: a
// range taken lies inside its file, a Retry-After inside a day, and nothing
// sent back to a server can hold a line break.
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "net/DownloadRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Splitter in(data, size);
    const std::string url = in.Next();
    const std::string length = in.Next();
    if (const auto opened = OpenableUrl(url)) {
        if (opened->find("://") == std::string::npos) __builtin_trap();
        for (char c : *opened) {
            if (static_cast<unsigned char>(c) < 0x20 || c == ' ') __builtin_trap();
        }
        if (OpenableUrl(*opened) != opened) __builtin_trap();  // opening twice changes nothing
    }
    if (const auto next = RedirectTarget(url, length)) {
        if (OpenableUrl(*next) != next) __builtin_trap();  // a redirect leads to an openable address
    }
    if (UrlFileName(url).size() > url.size()) __builtin_trap();
    const uint32_t announced = AnnouncedSize(length);
    const uint32_t block = DownloadBlockSize(announced);
    if (block < 1 || block > kReadBuffer) __builtin_trap();
    if (ProgressMax(announced, block) < 1) __builtin_trap();
    (void)PartialFileName(url, announced, static_cast<uint32_t>(size));

    const std::string header = in.Next();
    if (const auto range = ParseContentRange(header)) {
        if (range->first > range->last || range->last >= range->total) __builtin_trap();
    }
    if (AnswersRange(header, length, announced / 2, announced) && announced / 2 >= announced) __builtin_trap();
    if (const auto probed = ProbedSize(header)) {
        if (*probed == 0 || *probed >= kUnknownSize) __builtin_trap();
    }
    if (const auto seconds = RetryAfterSeconds(header, static_cast<double>(size))) {
        if (*seconds < 0 || *seconds > kMostRetryAfterSeconds) __builtin_trap();
    }
    const std::string sent = ConditionalHeaders(header, ETagFromIni(length)) +
                             RangeHeaders(announced, ResumeValidator(header, length));
    size_t lines = 0;
    for (char c : sent) {
        if (c == '\n') ++lines;
        if (c != '\r' && c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c > 0x7E)) __builtin_trap();
    }
    if (lines > 4) __builtin_trap();
    return 0;
}
