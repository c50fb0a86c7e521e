// The update decision: whether a publication applies, as a chain of tests on
// the values read from the agent's two INI files.
#pragma once

#include <cstdint>

#include "util/FunctionRef.h"
#include "util/Text.h"

// Result codes of GetOkToPerformAU, and their texts.
enum DecisionCode : int {
    kErrorDownloadingInfo = 0,
    kErrorReadingOriginal = 1,
    kTooEarly = 2,
    kVersionNotHigher = 3,
    kValidVersionMismatch = 4,
    kSizeError = 5,
    kDecisionOk = 6,
};
Text DecisionText(int code);

// A decision as the check reports it.
struct TDecision {
    int code = kErrorDownloadingInfo;
    Text text;
    bool ok() const { return code == kDecisionOk; }
};

// Everything the decision reads, as read.
struct TDecisionFacts {
    bool fetched = false;
    int32_t versionOriginal = 0;
    int32_t versionNew = 0;
    int32_t infoStamp = 0;
    int32_t originalStamp = 0;
    int64_t now = 0;  // clock seconds
    int64_t reAskSecondsLast = 0;
    int64_t reAskSecondsInterval = 0;
    bool manual = false;  // the manual mode is active (1)
    Text validVersions;
};

// The chain of tests; each runs only when the one before passed. The size
// test (a look at a file or a web address) is asked only when every other
// test has passed.
int DecisionCodeFor(const TDecisionFacts& facts, FunctionRef<bool()> sizeTestPasses);
// Strictly after last + interval, and only for a positive interval.
bool ReAskTimeHasCome(int64_t now, int64_t last, int64_t interval);
// Empty list: passes; else ",<version>," occurs in "," + list + ",".
bool VersionListPasses(const Text& validVersions, int32_t versionOriginal);
// |actual - expected| < 100 in signed 32-bit arithmetic.
bool SizeWithinTolerance(int32_t actual, int32_t expected);
