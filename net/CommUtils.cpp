// Status text and error-page test of downloads.
#include "net/CommUtils.h"


#include "util/Numbers.h"
#include "util/Platform.h"

namespace {

// Least number of ticks between two recomputations of the rate; UpdateRate needs strictly more
// than this since the last one.
constexpr uint32_t kRateInterval = 500;

// Drops the oldest entry at index 0 and puts the new value last, so each window stays oldest
// first.
void Shift(uint32_t (&window)[TBytesRate::kWindow], uint32_t value) {
    for (int i = 0; i + 1 < TBytesRate::kWindow; ++i) window[i] = window[i + 1];
    window[TBytesRate::kWindow - 1] = value;
}

// Positions of the marks, each the first occurrence ignoring case, are all
// found and ascending.
bool InOrder(const Text& upper, std::initializer_list<const char*> marks) {
    // Holds the previous mark's position plus one, so 0 means no mark yet; a mark must start after
    // the previous one. For "<TITLE>404</TITLE>" the marks fall at 0, 7 and 10.
    size_t last = 0;
    for (const char* mark : marks) {
        const size_t at = upper.find(mark);
        if (at == Text::npos) return false;
        if (last != 0 && at + 1 <= last) return false;
        last = at + 1;
    }
    return true;
}

Text Probe(const Text& path, const Text& content) {
    // A path naming an existing file wins over the content given.
    if (!path.empty() && platform::FileExists(path)) return ErrorPageProbe(platform::File::OpenRead(path));
    return content.substr(0, kErrorPageProbe);
}

}  // namespace

Text ErrorPageProbe(const platform::File& file) {
    Text head(kErrorPageProbe, '\0');
    // An unreadable file gives an empty text; otherwise the text is cut to the count ReadAt
    // reports.
    head.resize(file.valid() ? file.ReadAt(0, &head[0], head.size()) : 0);
    return head;
}

TBytesRate::TBytesRate(bool showKB, bool showMB, TTickSource ticks) : ShowKB(showKB), ShowMB(showMB), ticks_(ticks) {
    Clear();
}

void TBytesRate::Clear() {
    // Zeroed ticks keep UpdateRate from giving a rate until all five slots hold real updates.
    for (int i = 0; i < kWindow; ++i) Times[i] = Bytes[i] = 0;
    RateText.clear();
    LastRateTick = 0;
}

Text TBytesRate::UpdateRate(uint32_t blockBytes) {
    const uint32_t now = ticks_();
    Shift(Times, now);
    // Unsigned subtraction gives the right span across the 32-bit wrap of the clock.
    const uint32_t span = now - Times[0];
    Shift(Bytes, blockBytes);
    // Only the four newest blocks count, because the oldest block came in before Times[0]. Ticks
    // 1000, 1200, 1400, 1600 and 1800 with 8192 bytes each give 32768 bytes over 800 ms, "40.00".
    const double amount = static_cast<double>(Bytes[1]) + Bytes[2] + Bytes[3] + Bytes[4];
    // A zero oldest tick also means no rate yet. Since LastRateTick starts at 0, the first rate
    // also needs a tick above 500.
    if (Times[0] != 0 && span != 0 && now - LastRateTick > kRateInterval) {
        LastRateTick = now;
        RateText = FixedText(amount / (span / 1000.0) / 1024.0, 2);
    }
    return RateText;
}

Text TBytesRate::ProgressText(uint64_t total, uint64_t done, uint32_t blockBytes) {
    Text text;
    // MB is tested first, so it wins when both flags are set.
    if (ShowMB) {
        text = MBText(static_cast<double>(done), 1, true) + "/" + MBText(static_cast<double>(total), 1, true) + " MB";
    } else if (ShowKB) {
        text = KBText(static_cast<double>(done), 1, true) + "/" + KBText(static_cast<double>(total), 1, true) + " KB";
    } else {
        text = IntText(static_cast<int64_t>(done)) + "/" + IntText(static_cast<int64_t>(total)) + " Bytes";
    }
    const Text rate = UpdateRate(blockBytes);
    if (!rate.empty()) text += "   -   " + rate + " KB/Sec";
    return text;
}

bool IsErrorPageText(const Text& content) {
    // Only the first kErrorPageProbe characters are tested, in upper case, so the marks match tags
    // in any case. "<HTML>" must be closed at once, so "<html lang=...>" does not match the second
    // pattern.
    const Text upper = UpperText(content.substr(0, kErrorPageProbe));
    return InOrder(upper, {"<TITLE", "404", "</TITLE>"}) || InOrder(upper, {"<HTML>", "<HEAD>", "<TITLE>", "</TITLE>"});
}

bool IsErrorPage(const Text& path, const Text& content) { return IsErrorPageText(Probe(path, content)); }

Text ErrorPageMessage(const Text& path, const Text& content, const Text& url, const Text& fallback) {
    if (!IsErrorPage(path, content)) return fallback;
    return "<B>404 File Not Found...</B><P><P>URL:  " + url + "." +
           "<P><P>Please make sure the file is available and access is allowed to this file.";
}
