// The progress line of long work on a terminal: bytes done of the total,
// the rate and the time left, refreshed a few times a second and erased at
// the end. The clock is injected, so the arithmetic and the pace are tested
// without waiting; where the line goes is the caller's business.
#pragma once

#include <cstdint>
#include <functional>

#include "util/Text.h"

class TProgressLine {
public:
    // Milliseconds since any fixed moment.
    using Clock = std::function<uint64_t()>;
    // The line shows at the first update, then changes at most this often.
    static constexpr uint64_t kIntervalMs = 250;
    // The rate (and so the time left) is told once this much time has passed.
    static constexpr uint64_t kRateAfterMs = 500;

    TProgressLine(uint64_t total, Clock clock);

    // What to write for done bytes: a carriage return and the line, blanks
    // over what a longer line before it left; empty when it is not yet time.
    Text Update(uint64_t done);
    // What erases the line: a carriage return, blanks over it and a carriage
    // return; empty when none was shown.
    Text Erase() const;

    // The line itself: "52.4 MB of 200.0 MB (26%), 48.1 MB/s, 3 s left".
    static Text Describe(uint64_t done, uint64_t total, uint64_t elapsedMs);

private:
    const uint64_t total_;
    const Clock clock_;
    const uint64_t start_;
    uint64_t shownAt_ = 0;
    bool shown_ = false;
    size_t shownLength_ = 0;
};
