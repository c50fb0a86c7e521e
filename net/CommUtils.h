// The two portable parts of a download: the status text beside the progress
// bars (bytes done of the total, and the transfer rate over the last blocks),
// and the test that tells a web server's HTML error page from the file that
// was asked for.
#pragma once

#include <cstdint>

#include "util/Platform.h"
#include "util/Text.h"

// Millisecond tick count, wrapping at 32 bits (the system's tick count on
// Windows); a seam so that tests drive the rate with their own clock.
using TTickSource = uint32_t (*)();

// Turns the running byte counts of one download into its status text.
class TBytesRate {
public:
    static constexpr int kWindow = 5;

    TBytesRate(bool showKB, bool showMB, TTickSource ticks);

    void Clear();
    // Records the block just read; the rate in KB/s with two decimals, over
    // the four newest blocks, recomputed at most every 500 ms (the previous
    // text in between) and empty until five blocks have been recorded.
    Text UpdateRate(uint32_t blockBytes);
    // "done/total Bytes", "... KB" or "... MB", then "   -   <rate> KB/Sec"
    // once a rate is known. Records the block (UpdateRate).
    Text ProgressText(uint64_t total, uint64_t done, uint32_t blockBytes);

    bool ShowKB;
    bool ShowMB;  // wins over ShowKB
    uint32_t Times[kWindow];  // tick counts of the last five updates, oldest first
    uint32_t Bytes[kWindow];  // byte counts of the last five blocks, oldest first
    Text RateText;
    uint32_t LastRateTick;

private:
    TTickSource ticks_;
};

// Thresholds of the status text's units: above 100 KiB in KB, above 10 MiB
// in MB.
constexpr uint64_t kShowKBAbove = 102400;
constexpr uint64_t kShowMBAbove = 10485760;

// Only the first bytes of a file or text are looked at.
constexpr uint32_t kErrorPageProbe = 1000;
// Those first bytes of a file held open (empty when it cannot be read).
Text ErrorPageProbe(const platform::File& file);

// An HTML page rather than a setup or information file: a title holding
// "404", or an HTML document with head and title (tags in any case, within
// the first 1000 bytes). Reads the file when the path names one, else looks
// at the content.
bool IsErrorPage(const Text& path, const Text& content);
// The same test on a text already in memory.
bool IsErrorPageText(const Text& content);
// The 404 message (markup) with the URL for an error page, else the fallback.
Text ErrorPageMessage(const Text& path, const Text& content, const Text& url, const Text& fallback);
