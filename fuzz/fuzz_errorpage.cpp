// The error-page test on any text: only the first 1000 bytes decide, and the
// message is the 404 text exactly for error pages.
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "net/CommUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const bool page = IsErrorPageText(content);
    const std::string head = content.substr(0, kErrorPageProbe);
    if (head.size() == kErrorPageProbe && IsErrorPageText(head + "<html><head><title>404</title>") != page)
        __builtin_trap();
    if ((ErrorPageMessage("", content, "u", "fallback") == "fallback") == page) __builtin_trap();
    return 0;
}
