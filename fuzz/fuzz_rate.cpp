// The status text for any sizes, block counts and clock steps (the clock
// wraps): the bytes part is always there, a rate only from the fifth block.
#include <cstdint>
#include <cstring>

#include "net/CommUtils.h"

namespace {
uint32_t g_now = 0;
uint32_t FuzzClock() { return g_now; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t total = 0;
    std::memcpy(&total, data, 8);
    TBytesRate rate(total > kShowKBAbove, total > kShowMBAbove, FuzzClock);
    g_now = 0;
    uint64_t done = 0;
    int blocks = 0;
    for (size_t i = 8; i + 6 <= size; i += 6) {
        uint32_t block = 0;
        uint16_t step = 0;
        std::memcpy(&block, data + i, 4);
        std::memcpy(&step, data + i + 4, 2);
        g_now += static_cast<uint32_t>(step) * 4099u;
        done += block;
        const std::string text = rate.ProgressText(total, done, block);
        ++blocks;
        if (text.empty()) __builtin_trap();
        if (blocks < 5 && text.find("KB/Sec") != std::string::npos) __builtin_trap();
    }
    return 0;
}
