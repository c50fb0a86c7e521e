// The progress line's text and pace.
#include "util/ProgressLine.h"

#include <algorithm>

#include "util/Numbers.h"

namespace {

// Binary megabytes with one decimal, as the download's status counts them.
Text MegaBytes(uint64_t bytes) {
    return MBText(static_cast<double>(bytes), 1, true) + " MB";
}

// "7 s", "2 min 05 s", "1 h 02 min".
Text Duration(uint64_t seconds) {
    // Under a minute only seconds show; under an hour minutes and zero-padded seconds, so 125
    // gives 2 and 5, "2 min 05 s"; from an hour on the seconds are dropped, so 3720 gives 1 h and
    // 120 / 60 = 2, "1 h 02 min".
    if (seconds < 60) return IntText(static_cast<int64_t>(seconds)) + " s";
    if (seconds < 3600) {
        return IntText(static_cast<int64_t>(seconds / 60)) + " min " + ZeroPad(static_cast<int64_t>(seconds % 60), 2) +
               " s";
    }
    return IntText(static_cast<int64_t>(seconds / 3600)) + " h " +
           ZeroPad(static_cast<int64_t>(seconds % 3600 / 60), 2) + " min";
}

}  // namespace

TProgressLine::TProgressLine(uint64_t total, Clock clock)
    : total_(total), clock_(std::move(clock)), start_(clock_()) {}

Text TProgressLine::Update(uint64_t done) {
    const uint64_t now = clock_();
    // The first call always produces a line. After that, shownAt_ moves only when a line is
    // produced, so the interval counts from the last line shown, not from the last call.
    if (shown_ && now - shownAt_ < kIntervalMs) return Text();
    shown_ = true;
    shownAt_ = now;
    const Text line = Describe(done, total_, now - start_);
    // If the previous line was 50 characters and this one is 45, five blanks follow it to wipe the
    // old tail; shownLength_ keeps 45, the length Erase must blank.
    const size_t covered = std::max(line.size(), shownLength_);
    shownLength_ = line.size();
    return "\r" + line + Text(covered - line.size(), ' ');
}

Text TProgressLine::Erase() const {
    return shown_ ? "\r" + Text(shownLength_, ' ') + "\r" : Text();
}

Text TProgressLine::Describe(uint64_t done, uint64_t total, uint64_t elapsedMs) {
    // The clamp keeps the percentage at most 100 and total - done from wrapping below zero; a
    // total of 0 reads as 100%.
    done = std::min(done, total);
    const uint64_t percent = total == 0 ? 100 : done * 100 / total;
    Text line = MegaBytes(done) + " of " + MegaBytes(total) + " (" + IntText(static_cast<int64_t>(percent)) + "%)";
    // With 1,000,000 bytes done after 2000 ms the rate is 500,000 per second; with 3,100,000 in
    // all, 2,100,000 remain and 4.2 s is rounded up to 5.
    const uint64_t perSecond = elapsedMs < kRateAfterMs ? 0 : done * 1000 / elapsedMs;
    if (perSecond == 0) return line;
    // Rounded up: "0 s left" only at the end.
    const uint64_t left = (total - done + perSecond - 1) / perSecond;
    return line + ", " + MegaBytes(perSecond) + "/s, " + Duration(left) + " left";
}
