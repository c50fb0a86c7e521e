// Address handling on any text: an opened address has a scheme, no control
// character and no blank; the derived names never grow past their inputs.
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
    return 0;
}
