// The chain of tests of the update decision.
#include "stub/AgentDecision.h"

#include "stub/AgentKeys.h"
#include "text/VSUB.h"
#include "util/Numbers.h"

namespace {

// Sizes count as matching while they differ by less than this many bytes.
constexpr int kMinSizeDifference = 100;
constexpr char kDecisionTexts[] =
    "|Error downloading .INFO file|Error reading .ORIGINAL file|Too early for retesting"
    "|New version is not higher then old version|\"Valid for version\" mismatch|Download file size error|OK|";

}  // namespace

Text DecisionText(int code) { return SUB::Item(kDecisionTexts, code, ""); }

int DecisionCodeFor(const TDecisionFacts& f, FunctionRef<bool()> sizeTestPasses) {
    if (!f.fetched) return kErrorDownloadingInfo;
    if (f.versionOriginal <= 0) return kErrorReadingOriginal;
    // Only an unchanged stamp counts as too early, and only while the re-ask time has not come; a
    // manual check always goes past this test.
    if (f.infoStamp == f.originalStamp && !ReAskTimeHasCome(f.now, f.reAskSecondsLast, f.reAskSecondsInterval) &&
        !f.manual) {
        return kTooEarly;
    }
    if (f.versionNew <= f.versionOriginal) return kVersionNotHigher;
    if (!VersionListPasses(f.validVersions, f.versionOriginal)) return kValidVersionMismatch;
    if (!sizeTestPasses()) return kSizeError;
    return kDecisionOk;
}

bool ReAskTimeHasCome(int64_t now, int64_t last, int64_t interval) {
    // SaturatingAdd keeps a huge interval from wrapping into the past. With last 1000 and interval
    // 60, a now of 1060 is still too early and 1061 passes.
    return interval > 0 && now > SaturatingAdd(last, interval);
}

bool VersionListPasses(const Text& validVersions, int32_t versionOriginal) {
    if (validVersions.empty()) return true;
    // The commas on both sides make only whole entries match: the list "112,5" becomes ",112,5,",
    // which does not contain ",12,".
    return Pos("," + IntText(versionOriginal) + ",", "," + validVersions + ",") != 0;
}

bool SizeWithinTolerance(int32_t actual, int32_t expected) {
    // The difference wraps like the 32-bit arithmetic it is defined in.
    const int32_t difference = LowInt32(static_cast<int64_t>(actual) - expected);
    // The magnitude is taken in 64 bits, so negating the smallest 32-bit value cannot overflow.
    // With an expected 1000, an actual 1099 passes and 1100 fails.
    const int64_t magnitude = difference < 0 ? -static_cast<int64_t>(difference) : difference;
    return magnitude < kMinSizeDifference;
}
