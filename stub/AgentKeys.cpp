// The agent's keys and what their texts mean.
#include "stub/AgentKeys.h"

#include <limits>

#include "util/Dates.h"
#include "util/Numbers.h"

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

Text KeyText(const TAgentKey& key, Text raw) {
    // An empty stored text falls back to the key's default.
    if (raw.empty()) raw = key.dflt;
    return raw;
}

int64_t KeyInt(const TAgentKey& key, const Text& raw) {
    // An unparsable text falls back to the parsed default, or to 0. Int32 keys keep only the low
    // 32 bits, so 4294967297 becomes 1.
    const int64_t value = ParseInt64Or(raw, ParseInt64Or(key.dflt, 0));
    return key.kind == KeyKind::Int32 ? LowInt32(value) : value;
}

// Only the exact text "1" counts as set; "true" or " 1" do not.
bool KeyFlag(const Text& raw) { return raw == "1"; }

uint64_t BackgroundBytesPerSecond(int64_t kbPerSecond) {
    constexpr int64_t kMostKB = INT64_MAX / 1024;
    // The cap keeps the multiplication by 1024 from overflowing. Zero or a negative rate gives 0.
    return kbPerSecond <= 0 ? 0 : static_cast<uint64_t>(Min64(kbPerSecond, kMostKB)) * 1024;
}

int32_t LowInt32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(Clamp64(value, kInt32Min, kInt32Max)); }

Text InfoFileNameOf(const Text& infoField) {
    // Only "\" and ":" cut the name here; a "/" stays part of it.
    const size_t cut = infoField.find_last_of("\\:");
    return cut == Text::npos ? infoField : infoField.substr(cut + 1);
}

Text OriginalFileNameOf(const Text& infoField) {
    const Text name = InfoFileNameOf(infoField);
    // Everything from the first dot is replaced: "Prod.v2.info" gives "Prod.original". A name
    // without a dot keeps all of it, since npos takes the whole text.
    return name.substr(0, name.find('.')) + ".original";
}

Text CompanionText(int64_t clockSeconds, char timeSeparator) {
    return DayMonthYearTimeText(static_cast<double>(clockSeconds) / 86400.0, timeSeparator);
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // On overflow the sign of b picks the end: a positive b gives the largest value, a negative
    // one the smallest.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
