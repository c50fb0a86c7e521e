// The agent's rules: key kinds, the override list, the update decision, the
// timer's counting and status, the agent messages and the composed texts.
#include <gtest/gtest.h>

#include <limits>

#include "stub/AgentCycles.h"
#include "stub/AgentDecision.h"
#include "stub/AgentKeys.h"
#include "stub/AgentMessages.h"
#include "stub/AgentOverrides.h"
#include "stub/AgentTexts.h"
#include "stub/AgentTimer.h"
#include "util/Dates.h"

namespace {

// The two 64-bit extremes used below to probe overflow: each function handed them has to saturate,
// clamp or fall back, never wrap.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// KeyInt reads a key's raw text: empty or unparsable text gives the key's own default, and version
// keys are cut to 32 bits while clock keys keep all 64.
TEST(AgentKeys, KindsAndDefaults) {
    using namespace agentkey;
    // Worked rows: 4294967297 is 2^32 + 1, so VersionOriginal keeps 1; 2147483648 is 2^31, whose
    // low 32 bits read as signed give -2147483648. ProbeSecondsLast keeps 3565519509 whole,
    // although it exceeds 32 bits. Spaces around digits are accepted (" 12 " is 12), and so are
    // leading zeros ("01" is 1), but a decimal point makes the text not a number, so the default
    // applies.
    const struct {
        const TAgentKey& key;
        const char* raw;
        int64_t value;
    } ints[] = {
        {ProbeSecondsInterval, "", 0},          {ProbeSecondsInterval, "-1", -1},
        {ProbeSecondsInterval, "abc", 0},       {ProbeSecondsInterval, "86400", 86400},
        {ProbeSecondsLast, "3565519509", 3565519509},
        {VersionOriginal, "4294967297", 1},      // the low 32 bits
        {VersionOriginal, "2147483648", -2147483648LL},
        {VersionOriginal, "1.0", 0},            {VersionOriginal, " 12 ", 12},
        {AutoInform, "01", 1},                  {AutoInform, "1.0", 0},
        {AutoInformW, "", 360},                 {AutoInformH, "x", 360},
        {FontSize, "", 8},                      {CharSet, "177", 177},
        {SizeOfUpdateFile, "99999999999999999999", 0},  // beyond 64 bits: not a number
    };
    // Each failure prints the key's name and raw text, so a wrong row can be found in the table.
    for (const auto& c : ints) EXPECT_EQ(KeyInt(c.key, c.raw), c.value) << c.key.name << "=" << c.raw;

    // KeyText returns non-empty text unchanged; empty text gives the default: the bar-delimited
    // button captions, Tahoma, or nothing for ValidVersions.
    EXPECT_EQ(KeyText(BtnText, ""), "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
    EXPECT_EQ(KeyText(FontName, ""), "Tahoma");
    EXPECT_EQ(KeyText(ErrorCaption, "Fehler"), "Fehler");
    EXPECT_EQ(KeyText(ValidVersions, ""), "");

    // KeyFlag accepts only the exact text "1"; "01" and " 1" are false here, although KeyInt reads
    // "01" as 1.
    const struct {
        const char* raw;
        bool flag;
    } flags[] = {{"1", true}, {"True", false}, {"01", false}, {"yes", false}, {"", false}, {" 1", false}};
    for (const auto& c : flags) EXPECT_EQ(KeyFlag(c.raw), c.flag) << c.raw;

    // Each key lives in its file; the overridable flags carry their position.
    EXPECT_EQ(InfoStamp.file, AgentFile::Info);
    // The original stamp lives in the original file and the info stamp in the info file, so the
    // two stamps can be compared across files.
    EXPECT_EQ(OriginalStamp.file, AgentFile::Original);
    // Override positions run 1 to 8, the slots of TFlagOverrides below; RemoveStartUpShortcut's 0
    // lies outside them.
    EXPECT_EQ(RestartProcess.overridePosition, 6);
    EXPECT_EQ(RequestConfirmationBeforeInstallForce.overridePosition, 8);
    EXPECT_EQ(RemoveStartUpShortcut.overridePosition, 0);
}

// InfoFileNameOf keeps the name after the last backslash or drive colon. OriginalFileNameOf cuts
// that name at its first dot and appends ".original": "My.Product.info" gives "My.original", and a
// name without a dot simply gains the extension.
TEST(AgentKeys, FileNamesAndNumbers) {
    const struct {
        const char* field;
        const char* info;
        const char* original;
    } names[] = {
        {"Product.info", "Product.info", "Product.original"},
        {"My.Product.info", "My.Product.info", "My.original"},
        {"Product", "Product", "Product.original"},
        {"C:\\x\\p.info", "p.info", "p.original"},
        {"D:p.info", "p.info", "p.original"},
        {"", "", ".original"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(InfoFileNameOf(n.field), n.info) << n.field;
        EXPECT_EQ(OriginalFileNameOf(n.field), n.original) << n.field;
    }
    // LowInt32 keeps the low 32 bits as signed (0x1_0000_0005 is 5); ClampToInt32 and
    // SaturatingAdd stop at the type's limits instead of wrapping.
    EXPECT_EQ(LowInt32(0x1'0000'0005LL), 5);
    EXPECT_EQ(LowInt32(-1), -1);
    EXPECT_EQ(ClampToInt32(kInt64Max), 2147483647);
    EXPECT_EQ(ClampToInt32(kInt64Min), -2147483647 - 1);
    EXPECT_EQ(SaturatingAdd(kInt64Max, 5), kInt64Max);
    EXPECT_EQ(SaturatingAdd(kInt64Min, -5), kInt64Min);
    EXPECT_EQ(SaturatingAdd(-5, 3), -2);
}

// ClockSecondsFromDateTime turns a day count into seconds from day zero. Worked: 3565519509 /
// 86400 is day 41267 with 50709 seconds over, and 50709 = 14 h (50400) + 5 min (300) + 9 s.
TEST(AgentKeys, ClockSecondsAndTheirCompanionText) {
    const double moment = DateTimeFromCivil(CivilTime{2012, 12, 24, 14, 5, 9, 0});
    EXPECT_EQ(ClockSecondsFromDateTime(moment), 3565519509);
    // The separator replaces only the two time separators; the date keeps its dashes.
    EXPECT_EQ(CompanionText(3565519509, ':'), "24-DEC-2012 14:05:09");
    EXPECT_EQ(CompanionText(3565519509, '.'), "24-DEC-2012 14.05.09");
    // Zero seconds prints the calendar's day zero, which is also the fallback used for the
    // extremes below.
    EXPECT_EQ(CompanionText(0, ':'), "30-DEC-1899 00:00:00");
    // Far outside the calendar: day 0 rather than nonsense.
    EXPECT_EQ(CompanionText(kInt64Max, ':'), "30-DEC-1899 00:00:00");
    // Both 64-bit extremes land on day zero: no overflow reaches the formatted text.
    EXPECT_EQ(CompanionText(kInt64Min, ':'), "30-DEC-1899 00:00:00");
    // Halves go to the even neighbour.
    EXPECT_EQ(ClockSecondsFromDateTime(0.5 / 86400.0), 0);
    // Half-up rounding would also give 2 here, but 1 for the row above; only that row tells the
    // two rules apart.
    EXPECT_EQ(ClockSecondsFromDateTime(1.5 / 86400.0), 2);
}

// A fresh override set holds eight bytes of 255, meaning "not overridden". The list text wraps
// each byte in the delimiter.
TEST(FlagOverrides, ListTextAndApply) {
    TFlagOverrides o;
    EXPECT_EQ(OverrideListText(o), "|255|255|255|255|255|255|255|255|");
    // Entries are taken by position: "x" and the empty third entry leave slots 2 and 3 as they
    // were, while 1 and 0 land in slots 1 and 4.
    ApplyOverrideList(o, "|1|x||0|");
    EXPECT_EQ(OverrideListText(o), "|1|255|255|0|255|255|255|255|");
    // 256 lands in slot 1 as 0, its low 8 bits.
    ApplyOverrideList(o, "|256|");
    EXPECT_EQ(o.Get(1), 0);
    // -1 lands as 255 (its low byte), and entries after the eighth (9 and 10) are dropped.
    ApplyOverrideList(o, "|-1|2|3|4|5|6|7|8|9|10|");
    EXPECT_EQ(OverrideListText(o), "|255|2|3|4|5|6|7|8|");
    // None of these texts yields a usable entry, so every byte must stay as it was, including
    // after the 23-digit number.
    const TFlagOverrides before = o;
    for (const char* garbage : {"", "|", "x", "||||||||||", "|a|b|c|", "TRUE", "\x01\x02\x03",
                                "|99999999999999999999999|"}) {
        ApplyOverrideList(o, garbage);
        EXPECT_EQ(o.bytes, before.bytes) << garbage;
    }
    // Another delimiter works as the list's first character says.
    ApplyOverrideList(o, ",0,1,");
    // With ',' as the first character, commas split the list, so slot 1 gets 0 and slot 2 gets 1.
    EXPECT_EQ(o.Get(1), 0);
    EXPECT_EQ(o.Get(2), 1);
    // Positions 0 and 9 lie outside 1 to 8: Set ignores them and Get reports kNotOverridden.
    o.Set(0, 7);
    o.Set(9, 7);
    EXPECT_EQ(o.Get(0), kNotOverridden);
    EXPECT_EQ(o.Get(9), kNotOverridden);
}

// FlagWithOverride: byte 1 forces true whatever the raw text says, and byte 255 defers to the raw
// text by KeyFlag's rule. Any other byte (0, 2, 254) gives false, even with "1".
TEST(FlagOverrides, OnlyByteOneMeansTrue) {
    const struct {
        uint8_t byte;
        const char* raw;
        bool flag;
    } cases[] = {
        {255, "1", true}, {255, "0", false}, {255, "", false}, {0, "1", false},
        {2, "1", false},  {254, "1", false}, {1, "0", true},   {1, "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FlagWithOverride(c.byte, c.raw), c.flag) << int(c.byte) << c.raw;
}

// A fact set that passes every test of the chain: fetched, a positive original version, a higher
// new one, and differing stamps. Each case then changes one fact, so exactly one test fails.
TDecisionFacts PassingFacts() {
    TDecisionFacts f;
    f.fetched = true;
    f.versionOriginal = 101;
    f.versionNew = 102;
    f.infoStamp = 7;
    f.originalStamp = 6;
    f.now = 10000;
    return f;
}

// DecisionCodeFor checks in order: fetched (0), positive original version (1), a stamp change (2,
// skipped in manual mode), new above original (3), the version list (4), size (5), and otherwise
// returns 6.
TEST(Decision, EachTestStopsTheChainAtItsCode) {
    struct Case {
        const char* what;
        void (*change)(TDecisionFacts&);
        bool sizeOk;
        int code;
        // The size check is a callback that runs only when every earlier test has passed; this
        // flag records whether it ran.
        bool sizeAsked;
    };
    // Only the original version must be positive: "lower version" sets the new one to -5 and stops
    // at 3, not 1. "100, 101" fails the list because the space keeps " 101" from matching.
    const Case cases[] = {
        {"not fetched", [](TDecisionFacts& f) { f.fetched = false; f.versionOriginal = 0; }, true, 0, false},
        {"no version", [](TDecisionFacts& f) { f.versionOriginal = 0; }, true, 1, false},
        {"negative version", [](TDecisionFacts& f) { f.versionOriginal = -4; f.versionNew = 5; }, true, 1, false},
        {"same stamp", [](TDecisionFacts& f) { f.infoStamp = 6; }, true, 2, false},
        {"same stamp, manual", [](TDecisionFacts& f) { f.infoStamp = 6; f.manual = true; }, true, 6, true},
        {"equal version", [](TDecisionFacts& f) { f.versionNew = 101; }, true, 3, false},
        {"lower version", [](TDecisionFacts& f) { f.versionNew = -5; }, true, 3, false},
        {"list mismatch", [](TDecisionFacts& f) { f.validVersions = "100, 101"; }, true, 4, false},
        {"list match", [](TDecisionFacts& f) { f.validVersions = "100,101"; }, true, 6, true},
        {"size", [](TDecisionFacts&) {}, false, 5, true},
        {"all pass", [](TDecisionFacts&) {}, true, 6, true},
    };
    for (const Case& c : cases) {
        TDecisionFacts f = PassingFacts();
        c.change(f);
        bool asked = false;
        // The lambda marks itself as called, so each row checks both the code and whether the size
        // test was reached.
        EXPECT_EQ(DecisionCodeFor(f, [&] { asked = true; return c.sizeOk; }), c.code) << c.what;
        EXPECT_EQ(asked, c.sizeAsked) << c.what;
    }
}

// Equal stamps stop the chain at 2 until strictly more than the re-ask interval has passed: at
// last + 3600 the code is still 2, and at last + 3601 the update goes on to 6.
TEST(Decision, ReAskTimeAndTexts) {
    const int64_t t = 3565519509;
    TDecisionFacts f = PassingFacts();
    f.infoStamp = f.originalStamp;
    f.reAskSecondsLast = t;
    f.reAskSecondsInterval = 3600;
    f.now = t + 3600;
    EXPECT_EQ(DecisionCodeFor(f, [] { return true; }), 2);
    f.now = t + 3601;
    EXPECT_EQ(DecisionCodeFor(f, [] { return true; }), 6);
    // A zero or negative interval never re-asks, even with last at 0 and now at the maximum.
    for (int64_t interval : {int64_t{0}, int64_t{-1}, kInt64Min}) {
        EXPECT_FALSE(ReAskTimeHasCome(kInt64Max, 0, interval)) << interval;
    }
    // last + interval would overflow here; the check must not wrap to a small time that lies in
    // the past.
    EXPECT_FALSE(ReAskTimeHasCome(kInt64Max, kInt64Max, kInt64Max));  // no wrap into the past
    // A last time at the 64-bit minimum still counts as long ago once the interval is added.
    EXPECT_TRUE(ReAskTimeHasCome(10, kInt64Min, 1));

    // DecisionText returns the fixed texts verbatim; codes outside 0 to 6 give an empty text.
    EXPECT_EQ(DecisionText(0), "Error downloading .INFO file");
    EXPECT_EQ(DecisionText(3), "New version is not higher then old version");
    EXPECT_EQ(DecisionText(4), "\"Valid for version\" mismatch");
    EXPECT_EQ(DecisionText(6), "OK");
    EXPECT_EQ(DecisionText(7), "");
    EXPECT_EQ(DecisionText(-1), "");
}

// VersionListPasses: an empty list admits every version. Otherwise the comma-separated entries are
// matched as written: "0101" does not match 101, "100, 101" fails on the space, and empty entries
// such as in "1,,2" are skipped.
TEST(Decision, VersionListAndSizeTolerance) {
    const struct {
        const char* list;
        int32_t version;
        bool passes;
    } lists[] = {
        {"", 5, true},        {"100,101", 101, true}, {"100, 101", 101, false}, {"100", 10, false},
        {"-3", -3, true},     {"1,,2", 2, true},      {",", 1, false},          {"0101", 101, false},
    };
    for (const auto& c : lists) EXPECT_EQ(VersionListPasses(c.list, c.version), c.passes) << c.list;

    // Each row fits one rule: the difference, taken in 32-bit wrapping arithmetic, is less than
    // 100 either way. For 1000, 901 and 1099 pass while 900 and 1100 fail. For INT32_MIN against
    // INT32_MAX the difference wraps to 1, and 0 against INT32_MIN fails.
    const struct {
        int32_t actual;
        int32_t expected;
        bool ok;
    } sizes[] = {
        {901, 1000, true},  {1099, 1000, true}, {900, 1000, false}, {1100, 1000, false},
        {-1, 0, true},      {-1, 98, true},     {-1, 99, false},    {-1, -100, true},
        {10, 10, true},
        {INT32_MIN, INT32_MAX, true},  // 2 GiB and 2 GiB - 1 byte: the difference wraps
        {INT32_MAX, INT32_MIN + 50, true},  {0, INT32_MIN, false},
    };
    for (const auto& c : sizes) EXPECT_EQ(SizeWithinTolerance(c.actual, c.expected), c.ok) << c.actual << " " << c.expected;
}

// The tick count starts at -3 and each BeginTick raises it by one; the tick that brings it to 1 is
// the first one considered, so -3 + 4 ticks gives tick 4.
TEST(AgentTick, CountsFromMinusThreeAndGuardsItself) {
    TAgentCounters c;
    int firstConsidered = 0;
    for (int tick = 1; tick <= 5 && firstConsidered == 0; ++tick) {
        const TTickStart start = BeginTick(c);
        if (start.considerCheck) firstConsidered = tick;
        EndTick(c);
    }
    EXPECT_EQ(firstConsidered, 4);
    EXPECT_EQ(c.timerCount, 1);

    // A tick that starts while inTick is set reports busy and leaves every counter alone.
    c.inTick = true;
    EXPECT_TRUE(BeginTick(c).busy);
    EXPECT_EQ(c.timerCount, 1);  // a nested tick counts nothing
    c.inTick = false;

    TAgentCounters slept;
    slept.timerCount = -60;  // "/SleepX=60"
    int tick = 0;
    for (;;) {
        ++tick;
        const bool considered = BeginTick(slept).considerCheck;
        EndTick(slept);
        if (considered) break;
    }
    // Worked: -60 raised by 61 ticks reaches 1, so the 61st tick is the first considered.
    EXPECT_EQ(tick, 61);

    TAgentCounters top;
    // At the int32 maximum BeginTick holds the count instead of letting it overflow.
    top.timerCount = 2147483647;
    BeginTick(top);
    EXPECT_EQ(top.timerCount, 2147483647);
}

// The lifetime counts down on each tick. With 2, the third tick posts quit and the count ends at
// -1, which never quits again.
TEST(AgentTick, LifetimeAndFetchRequests) {
    TAgentCounters c;
    c.lifetime = 2;
    bool quits[4];
    for (bool& q : quits) {
        q = BeginTick(c).postQuit;
        EndTick(c);
    }
    EXPECT_FALSE(quits[0]);
    EXPECT_FALSE(quits[1]);
    EXPECT_TRUE(quits[2]);  // the (n + 1)-th tick
    EXPECT_FALSE(quits[3]);
    EXPECT_EQ(c.lifetime, -1);

    // A pending info-fetch request turns the tick into a fetch-only tick: it clears the request
    // but neither counts down nor quits, so the lifetime of 0 quits on the next tick.
    TAgentCounters fetch;
    fetch.lifetime = 0;
    fetch.justDownloadInfoFile = true;
    const TTickStart start = BeginTick(fetch);
    EXPECT_TRUE(start.fetchInfoOnly);
    EXPECT_FALSE(start.postQuit);  // a fetch-only tick does not reach the lifetime
    EXPECT_EQ(fetch.lifetime, 0);
    EXPECT_FALSE(fetch.justDownloadInfoFile);
    EndTick(fetch);
    EXPECT_TRUE(BeginTick(fetch).postQuit);

    // A negative lifetime stands for no limit: it is never changed and never quits.
    TAgentCounters unlimited;
    unlimited.lifetime = -7;
    EXPECT_FALSE(BeginTick(unlimited).postQuit);
    EXPECT_EQ(unlimited.lifetime, -7);
}

// Message 31 with value 2 requests a manual check: it raises the count to at least 1 and sets
// cycleRequest. The next BeginTick makes the mode active and considers the check without raising
// the count.
TEST(AgentTick, ManualModeZeroesTheCountForOneTick) {
    TAgentCounters c;
    TFlagOverrides o;
    ApplyAgentMessage(AgentMessageMeaning(31), 2, c, o);
    EXPECT_EQ(c.manualMode, ManualMode::Requested);
    EXPECT_EQ(c.timerCount, 1);
    EXPECT_TRUE(c.cycleRequest);
    const TTickStart start = BeginTick(c);
    EXPECT_EQ(c.manualMode, ManualMode::Active);
    EXPECT_EQ(c.timerCount, 1);
    EXPECT_TRUE(start.considerCheck);
    // These four rows fix AsksBeforeCheck's answers for the argument mixes shown; with the mode
    // None, argument 2 and true asks while 1 and false does not.
    EXPECT_TRUE(AsksBeforeCheck(1, c.manualMode, false));
    EXPECT_FALSE(AsksBeforeCheck(0, c.manualMode, true));
    EXPECT_TRUE(AsksBeforeCheck(2, ManualMode::None, true));
    EXPECT_FALSE(AsksBeforeCheck(1, ManualMode::None, false));
}

// SleepTimerCount negates the sleep seconds into a starting count and clamps at the int32 minimum;
// 2^31 negated fits exactly.
TEST(AgentTick, SleepSwitchAndTheEndOfAManualCheck) {
    const struct {
        int64_t sleep;
        int32_t count;
    } cases[] = {{0, 0}, {60, -60}, {kInt64Max, -2147483647 - 1}, {2147483648LL, -2147483647 - 1}};
    for (const auto& c : cases) EXPECT_EQ(SleepTimerCount(c.sleep), c.count) << c.sleep;

    // A declined question ends the manual mode too: it is not asked again
    // at every following tick.
    TAgentCounters c;
    // Ending an active check returns to no manual mode; a request that arrived during the check is
    // kept for the next tick.
    c.manualMode = ManualMode::Active;
    EndConsideredCheck(c);
    EXPECT_EQ(c.manualMode, ManualMode::None);
    c.manualMode = ManualMode::Requested;  // asked for during the check: waits for the next tick
    EndConsideredCheck(c);
    EXPECT_EQ(c.manualMode, ManualMode::Requested);
}

// TestModeOn needs the mode text to be exactly "1" and the date text to equal today's text
// exactly, letter case included.
TEST(TestMode, TodayOnlyAndEveryThirtySeconds) {
    const struct {
        const char* mode;
        const char* date;
        bool on;
    } cases[] = {
        {"1", "24-DEC-2012", true},  {"0", "24-DEC-2012", false}, {"1", "23-DEC-2012", false},
        {"1", "24-dec-2012", false}, {"01", "24-DEC-2012", false}, {"1", "", false},
        {"", "24-DEC-2012", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TestModeOn(c.mode, c.date, "24-DEC-2012"), c.on) << c.mode << c.date;
    // Exactly 30000 ms after the last read is not yet due; the test-mode read is due only once
    // more than 30 seconds have passed on the millisecond counter.
    EXPECT_FALSE(TestModeReadDue(30000, 0));
    EXPECT_TRUE(TestModeReadDue(30001, 0));
    EXPECT_FALSE(TestModeReadDue(100, 0xFFFFFFF0u));  // last + 30 s wraps to 29984
    EXPECT_TRUE(TestModeReadDue(29985, 0xFFFFFFF0u));
}

// ClockSecondsFromMessage treats a negative value that fits in 32 bits as an unsigned 32-bit
// value. 3565519509 exceeds 2^31, so a 32-bit sender delivers it as negative, and -1 becomes
// 4294967295. Values beyond 32 bits pass unchanged.
TEST(AgentMessages, ClockSecondsFromThirtyTwoBitSenders) {
    const struct {
        int64_t sent;
        int64_t seconds;
    } cases[] = {
        {static_cast<int32_t>(3565519509u), 3565519509},  // today's value from a 32-bit sender
        {3565519509, 3565519509},                          // a 64-bit sender
        {-1, 4294967295},
        {0, 0},
        {-2147483649LL, -2147483649LL},  // beyond 32 bits: as sent
        {kInt64Min, kInt64Min},
    };
    for (const auto& c : cases) EXPECT_EQ(ClockSecondsFromMessage(c.sent), c.seconds) << c.sent;
}

// The restart command quotes the folder and file joined as given, adds the fixed switches, and
// passes the full override list so that slot 6 keeps its 0 in the restarted agent.
TEST(AgentRestart, CommandCarriesTheOverrides) {
    TFlagOverrides o;
    o.Set(6, 0);
    EXPECT_EQ(AgentRestartCommand("C:\\Prog\\", "ProductAU.exe", o),
              "\"C:\\Prog\\ProductAU.exe\" /_ZZ=99 /WAIT=10 /TRANSIENT=|255|255|255|255|255|0|255|255|");
    EXPECT_EQ(AgentRestartCommand("C:\\Program Files\\P\\", "AU.exe", TFlagOverrides()),
              "\"C:\\Program Files\\P\\AU.exe\" /_ZZ=99 /WAIT=10 /TRANSIENT=|255|255|255|255|255|255|255|255|");
}

// Status 0 means not due, 1 due by the interval or a request, and 2 due because the interval is
// zero. Test mode replaces the interval with five seconds, a zero interval included. -1 never runs
// unprompted, while other negative intervals run on every tick. A server's notBefore holds a due
// shot until that moment is reached, but a request overrides it.
TEST(ShotTimeStatus, ByTheClockTheIntervalAndRequests) {
    const int64_t last = 3565519509;
    struct Case {
        const char* what;
        bool periodic;
        bool request;
        int64_t interval;
        bool testMode;
        int64_t now;
        int status;
        int64_t notBefore = 0;  // a busy server's Retry-After
    };
    const Case cases[] = {
        {"one hour of a day", true, false, 86400, false, last + 3600, 0},
        {"a day", true, false, 86400, false, last + 86400, 1},
        {"zero: last by the clock", true, false, 0, false, last, 2},
        {"minus one: never", true, false, -1, false, last + 999999, 0},
        {"minus one, requested", true, true, -1, false, last, 1},
        {"minus five: every tick", true, false, -5, false, last - 4, 1},
        {"test mode: five seconds", true, false, 86400, true, last + 5, 1},
        {"test mode: four seconds", true, false, 86400, true, last + 4, 0},
        {"test mode, zero", true, false, 0, true, last + 5, 2},
        {"test mode, zero, early", true, false, 0, true, last + 1, 0},
        {"periodic off", false, false, 5, false, last + 99, 0},
        {"periodic off, requested", false, true, 86400, false, last, 1},
        {"no wrap at the end", true, false, kInt64Max, false, kInt64Max - 1, 0},
        {"huge last", true, false, 5, false, 0, 0},
        {"due, but the server asked for a break", true, false, 3600, false, last + 3600, 0, last + 3601},
        {"due, the break is over", true, false, 3600, false, last + 3601, 1, last + 3601},
        {"zero, but the server asked for a break", true, false, 0, false, last, 0, last + 60},
        {"requested during the break", true, true, 3600, false, last, 1, last + 60},
    };
    // Each row starts from fresh counters with only periodic and cycleRequest set, so nothing
    // leaks from one row into the next.
    for (const Case& c : cases) {
        TAgentCounters counters;
        counters.periodic = c.periodic;
        counters.cycleRequest = c.request;
        // A now of 0 marks the row whose last shot lies far in the future; the status must stay 0
        // rather than wrap to due.
        const int64_t probeLast = c.now == 0 ? kInt64Max : last;
        EXPECT_EQ(ShotTimeStatus(counters, c.interval, probeLast, c.notBefore, c.testMode, c.now), c.status) << c.what;
        // Every evaluation clears the request flag, whatever status it returns.
        EXPECT_FALSE(counters.cycleRequest) << c.what;
    }
    // NoteShotTimeStatus turns periodic shots on after status 1 and off after status 2.
    TAgentCounters c;
    NoteShotTimeStatus(c, 1);
    EXPECT_TRUE(c.periodic);
    NoteShotTimeStatus(c, 2);
    EXPECT_FALSE(c.periodic);
}

// The message table: 4 and 5 query the versions, 8 to 11 query the interval and last keys, and 12
// to 15 write those same keys. 20 to 25 set override positions 1 to 6, 30 sets the lifetime, 31
// requests a check and 32 an info fetch. The type is compared in all 64 bits, so 0x100000004 is
// not 4.
TEST(AgentMessages, MeaningOfEveryType) {
    using K = AgentMsgKind;
    const struct {
        uint64_t type;
        K kind;
        const char* key;
        int position;
    } cases[] = {
        {4, K::Query, "VersionOriginal", 0},       {5, K::Query, "VersionNew", 0},
        {6, K::None, nullptr, 0},                  {7, K::QueryState, nullptr, 0},
        {8, K::Query, "ProbeSecondsInterval", 0},  {9, K::Query, "ReAskSecondsInterval", 0},
        {10, K::Query, "ProbeSecondsLast", 0},     {11, K::Query, "ReAskSecondsLast", 0},
        {12, K::Write, "ProbeSecondsInterval", 0}, {13, K::Write, "ReAskSecondsInterval", 0},
        {14, K::Write, "ProbeSecondsLast", 0},     {15, K::Write, "ReAskSecondsLast", 0},
        {16, K::None, nullptr, 0},                 {20, K::SetOverride, nullptr, 1},
        {25, K::SetOverride, nullptr, 6},          {26, K::None, nullptr, 0},
        {30, K::SetLifetime, nullptr, 0},          {31, K::RequestCheck, nullptr, 0},
        {32, K::RequestInfoFetch, nullptr, 0},     {0, K::None, nullptr, 0},
        {3, K::None, nullptr, 0},                  {33, K::None, nullptr, 0},
        {0xFFFFFFFFFFFFFFFFull, K::None, nullptr, 0}, {0x100000004ull, K::None, nullptr, 0},
    };
    for (const auto& c : cases) {
        const TAgentMsgMeaning m = AgentMessageMeaning(c.type);
        EXPECT_EQ(m.kind, c.kind) << c.type;
        EXPECT_EQ(m.key == nullptr ? Text() : Text(m.key->name), c.key == nullptr ? Text() : Text(c.key)) << c.type;
        EXPECT_EQ(m.overridePosition, c.position) << c.type;
    }
}

// Override messages store the value's low byte: 0x1FF gives 255 in slot 6 and 0x100 gives 0 in
// slot 2. A lifetime is clamped to the int32 maximum.
TEST(AgentMessages, StateChanges) {
    TAgentCounters c;
    TFlagOverrides o;
    ApplyAgentMessage(AgentMessageMeaning(25), 0x1FF, c, o);
    EXPECT_EQ(o.Get(6), 255);
    ApplyAgentMessage(AgentMessageMeaning(21), 0x100, c, o);
    EXPECT_EQ(o.Get(2), 0);
    ApplyAgentMessage(AgentMessageMeaning(30), 0, c, o);
    EXPECT_EQ(c.lifetime, 0);
    ApplyAgentMessage(AgentMessageMeaning(30), kInt64Max, c, o);
    EXPECT_EQ(c.lifetime, 2147483647);
    c.timerCount = 40;
    // With value 0, message 31 still requests a check but leaves the manual mode at None, unlike
    // value 2 above.
    ApplyAgentMessage(AgentMessageMeaning(31), 0, c, o);
    EXPECT_EQ(c.timerCount, 40);  // the greater of 1 and the count
    EXPECT_EQ(c.manualMode, ManualMode::None);
    EXPECT_TRUE(c.cycleRequest);
    ApplyAgentMessage(AgentMessageMeaning(32), 0, c, o);
    EXPECT_TRUE(c.justDownloadInfoFile);
    // Queries, writes and unknown types change no state.
    const TAgentCounters before = c;
    // The same value -9 goes to a query, a write and an unknown type; counters and overrides must
    // be unchanged afterwards.
    for (uint64_t type : {4, 12, 99}) ApplyAgentMessage(AgentMessageMeaning(type), -9, c, o);
    EXPECT_EQ(c.lifetime, before.lifetime);
    EXPECT_EQ(c.timerCount, before.timerCount);
    EXPECT_EQ(OverrideListText(o), "|255|0|255|255|255|255|255|255|");
}

// PreCheckQuestionText includes the middle part only for web or two-backslash sources, not for a
// drive path, a bare letter or an empty folder. It replaces PROG_NAME exactly as written, and test
// mode appends the notice.
TEST(AgentTexts, PreCheckQuestion) {
    const char* note = "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
    const struct {
        const char* folder;
        bool testMode;
        Text text;
    } cases[] = {
        {"http://example.org/p", false, "Check PROD? from the web. Go?"},
        {"\\\\server\\share", false, "Check PROD? from the web. Go?"},
        {"C:\\updates", false, "Check PROD? Go?"},
        {"C", false, "Check PROD? Go?"},
        {"", true, Text("Check PROD? Go?") + note},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreCheckQuestionText("Check PROG_NAME? ", "from the web. ", "Go?", c.folder, c.testMode, "PROD"),
                  c.text)
            << c.folder;
    }
    // Replacement is case-sensitive and handles back-to-back occurrences: "prog_name" stays, while
    // PROG_NAMEPROG_NAME becomes AA.
    EXPECT_EQ(PreCheckQuestionText("prog_name PROG_NAMEPROG_NAME", "", "", "", false, "A"), "prog_name AA");
}

// Without a connection the report joins s2 and the reason with "<P><P>". The separator stays when
// s2 is empty but goes when both are empty.
TEST(AgentTexts, ManualCheckReports) {
    TManualReportFacts f;
    f.s2 = "No connection.";
    f.s21 = "Nothing new.";
    f.connected = false;
    f.reason = "The network is down";
    TManualReport r = ManualCheckReport(f);
    EXPECT_EQ(r.kind, ManualReportKind::NoConnection);
    EXPECT_EQ(r.text, "No connection.<P><P>The network is down");
    f.s2.clear();
    EXPECT_EQ(ManualCheckReport(f).text, "<P><P>The network is down");
    f.reason.clear();
    EXPECT_EQ(ManualCheckReport(f).text, "");

    // Connected with a download error, the report is that error alone.
    f.connected = true;
    f.downloadError = "Unable to open URL";
    r = ManualCheckReport(f);
    EXPECT_EQ(r.kind, ManualReportKind::DownloadError);
    EXPECT_EQ(r.text, "Unable to open URL");

    // Test mode skips the connection and download-error checks, so the decision code decides. In
    // developer mode the code and its DecisionText are appended in parentheses, followed by three
    // spaces.
    f.testMode = true;
    f.connected = false;  // test mode skips both
    f.code = 3;
    r = ManualCheckReport(f);
    EXPECT_EQ(r.kind, ManualReportKind::NothingToDo);
    EXPECT_EQ(r.text, "Nothing new.");
    f.developer = true;
    EXPECT_EQ(ManualCheckReport(f).text, "Nothing new.<P><P>(3 - New version is not higher then old version)   ");
}

// ParseClientSwitch reads "window:message". Each part is parsed on its own: an unparsable or
// missing part gives 0, a third part is ignored, and full 64-bit values are kept.
TEST(AgentTexts, ClientSwitch) {
    const struct {
        const char* value;
        int64_t window;
        int64_t message;
    } cases[] = {
        {"4660:1500", 4660, 1500}, {"TRUE", 0, 0},  {"", 0, 0},     {"x:y", 0, 0},
        {":5", 0, 5},              {"7", 7, 0},     {"1:2:3", 1, 2}, {"-1:99999999999", -1, 99999999999},
    };
    for (const auto& c : cases) {
        // Both outputs start at -99 to prove that every case writes both, even when parsing fails.
        int64_t window = -99;
        int64_t message = -99;
        ParseClientSwitch(c.value, window, message);
        EXPECT_EQ(window, c.window) << c.value;
        EXPECT_EQ(message, c.message) << c.value;
    }
}

// Method names must match exactly; letter case, a trailing space or a missing apostrophe all fall
// to WaitOnly, as does the empty text.
TEST(UpdateCycle, ShutDownMethodsAreComparedExactly) {
    const struct {
        const char* text;
        ShutDownMethod method;
    } cases[] = {
        {"Issue a Message Box", ShutDownMethod::IssueMessageBox},
        {"Using WM_CLOSE", ShutDownMethod::Close},
        {"Using WM_QUIT", ShutDownMethod::Quit},
        {"Using Terminate Process", ShutDownMethod::Terminate},
        {"Don't Shut Down", ShutDownMethod::DontShutDown},
        {"", ShutDownMethod::WaitOnly},
        {"using wm_close", ShutDownMethod::WaitOnly},
        {"Using WM_CLOSE ", ShutDownMethod::WaitOnly},
        {"Dont Shut Down", ShutDownMethod::WaitOnly},
    };
    for (const auto& c : cases) EXPECT_EQ(ShutDownMethodOf(c.text), c.method) << c.text;
}

TEST(UpdateCycle, ConfirmationsAndTheirTexts) {
    // No confirmation when the first argument is false; with manual mode active, none either,
    // since the user started the check.
    EXPECT_EQ(ConfirmationOf(false, true, ManualMode::None), Confirmation::None);
    EXPECT_EQ(ConfirmationOf(true, false, ManualMode::None), Confirmation::Question);
    EXPECT_EQ(ConfirmationOf(true, true, ManualMode::Requested), Confirmation::Notice);
    EXPECT_EQ(ConfirmationOf(true, true, ManualMode::Active), Confirmation::None);  // the user's check asks nothing

    TCycleTexts t;
    t.s11 = "PROG_NAME 2 is out. ";
    t.s12 = "Download?";
    t.s13 = "Download, then install?";
    t.s18 = "It will be installed.";
    t.s19 = "You will be asked before it is installed.";
    t.s14 = "Install PROG_NAME now?";
    t.s20 = "PROG_NAME will be installed now.";
    t.s15 = "Please close PROG_NAME.";
    t.s16 = "PROG_NAME was updated.";
    t.s17 = " Start PROG_NAME again?";
    t.programName = "Dummy";
    // The second and third arguments pick the tail from s12, s13, s18 and s19; PROG_NAME in s11
    // becomes the program name.
    EXPECT_EQ(DownloadMessageText(t, false, false), "Dummy 2 is out. Download?");
    EXPECT_EQ(DownloadMessageText(t, false, true), "Dummy 2 is out. Download, then install?");
    EXPECT_EQ(DownloadMessageText(t, true, false), "Dummy 2 is out. It will be installed.");
    EXPECT_EQ(DownloadMessageText(t, true, true), "Dummy 2 is out. You will be asked before it is installed.");
    EXPECT_EQ(InstallMessageText(t, false), "Install Dummy now?");
    EXPECT_EQ(InstallMessageText(t, true), "Dummy will be installed now.");
    // The close request names only the file after the last backslash.
    EXPECT_EQ(CloseRequestText(t, "C:\\Program Files\\Dummy\\dummyapp.exe"), "Please close dummyapp.exe.");
    EXPECT_EQ(FinishText(t, false), "Dummy was updated.");
    // The appended s17 keeps its PROG_NAME as written, while s16 is replaced.
    EXPECT_EQ(FinishText(t, true), "Dummy was updated. Start PROG_NAME again?");
}

// An abort gives s3 alone. Otherwise the source and "<P><P>" come before s4 for a drive or
// two-backslash source, and before s5 for any other source, a single leading backslash included.
TEST(UpdateCycle, DownloadFailureNamesTheSource) {
    TCycleTexts t;
    t.s3 = "Aborted";
    t.s4 = "Not found";
    t.s5 = "No download";
    EXPECT_EQ(DownloadFailureText(t, "http://h/x.exe", true), "Aborted");
    EXPECT_EQ(DownloadFailureText(t, "C:\\up/x.exe", false), "C:\\up/x.exe<P><P>Not found");
    EXPECT_EQ(DownloadFailureText(t, "\\\\srv\\share/x.exe", false), "\\\\srv\\share/x.exe<P><P>Not found");
    EXPECT_EQ(DownloadFailureText(t, "http://h/x.exe", false), "http://h/x.exe<P><P>No download");
    EXPECT_EQ(DownloadFailureText(t, "\\x", false), "\\x<P><P>No download");
}

// AgentDownloadName keeps the part after the last backslash, slash or colon, so parent steps and
// folders drop away. It returns empty for reserved device names, wildcards, bars, names ending in
// a dot or space, and short forms with "~" and digits. It also returns empty for the agent's own
// files, compared without letter case, and for their names without extension.
TEST(UpdateCycle, DownloadNamesArePlainAndSpareTheAgentsFiles) {
    const std::vector<Text> own = {"Agent.exe", "X_Agent.exe", "product.info", "product.original", "X_Agent.log"};
    const struct {
        const char* name;
        const char* stored;
    } cases[] = {
        {"Setup2.exe", "Setup2.exe"},
        {"sub\\Setup2.exe", "Setup2.exe"},
        {"C:Setup2.exe", "Setup2.exe"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"../../evil.exe", "evil.exe"},
        {"news.txt", "news.txt"},
        {"", ""},
        {"..", ""},
        {"sub\\", ""},
        {"CON", ""},
        {"nul.txt", ""},
        {"a*.exe", ""},
        {"a?.exe", ""},
        {"a|b", ""},
        {"agent.EXE", ""},          // the plain agent
        {"X_Agent.exe", ""},        // the running copy
        {"Product.Original", ""},   // the installed product's record
        {"product.info", ""},
        {"product", ""},            // its partial files would replace product.info
        {"X_Agent", ""},
        {"product.inf", "product.inf"},
        // Names that Windows reads as another file.
        {"product.original.", ""},
        {"Agent.exe ", ""},
        {"Setup2.exe.", ""},
        {"PRODUC~1.ORI", ""},
        {"AGENT~12.EXE", ""},
        {"x.original::$DATA", "$DATA"},  // the name follows the last colon: never a stream
        {"Setup~v2.exe", "Setup~v2.exe"},
        {"COM1.exe", ""},
    };
    // Each row is checked against the same list of own files, so "product.inf" passes while
    // "product" does not.
    for (const auto& c : cases) EXPECT_EQ(AgentDownloadName(c.name, own), c.stored) << c.name;
}

// IsFolderSource: a drive with or without a backslash, a two-slash share in either slash, or a
// path rooted in one slash. Web addresses, relative paths and empty text are not folders. A web
// agent may not take a folder from a publication; a folder agent may take any source.
TEST(UpdateCycle, OnlyAFolderAgentTakesAFolderFromAPublication) {
    const struct {
        const char* source;
        bool folder;
    } sources[] = {
        {"C:\\Updates", true}, {"c:updates", true}, {"\\\\host\\share", true}, {"//host/share", true},
        {"\\Updates", true},   {"/work/updates", true}, {"http://h/p", false}, {"https://h/p", false},
        {"h/p", false},         {"", false},
    };
    for (const auto& c : sources) EXPECT_EQ(IsFolderSource(c.source), c.folder) << c.source;
    EXPECT_TRUE(PublicationSourceAllowed("http://h/p", "http://other/q"));
    EXPECT_FALSE(PublicationSourceAllowed("http://h/p", "\\\\attacker\\share"));
    EXPECT_FALSE(PublicationSourceAllowed("https://h/p", "C:\\Windows"));
    EXPECT_TRUE(PublicationSourceAllowed("\\\\server\\updates", "\\\\other\\share"));
    EXPECT_TRUE(PublicationSourceAllowed("C:\\Updates", "http://h/p"));
}

// SameDecodedToken holds only when both sides decode and are equal; two failed decodes never count
// as the same.
TEST(UpdateCycle, TokensProveOnlyWhenBothDecode) {
    EXPECT_TRUE(SameDecodedToken(Text("P-1"), Text("P-1")));
    EXPECT_FALSE(SameDecodedToken(Text("P-1"), Text("P-2")));
    EXPECT_FALSE(SameDecodedToken(std::nullopt, Text("P-1")));
    EXPECT_FALSE(SameDecodedToken(std::nullopt, std::nullopt));
    EXPECT_FALSE(SameDecodedToken(Text(""), std::nullopt));
}

// ShutDownTargetOf: id 0 is not running, and the agent's own id is the agent. A path equal to an
// agent path without regard to letter case is the agent too. A path inside the Windows folder
// counts as the system's, but only up to a backslash, so "windowsapp" is a program; an empty image
// path is a program.
TEST(UpdateCycle, ShutDownSparesTheAgentAndTheSystem) {
    TShutDownFacts f;
    f.ownProcessId = 40;
    f.agentPaths = {"C:\\P\\X_Agent.exe", "C:\\P\\Agent.exe"};
    f.windowsFolder = "C:\\windows";
    const struct {
        uint32_t id;
        const char* image;
        ShutDownTarget target;
    } cases[] = {
        {0, "", ShutDownTarget::NotRunning},
        {41, "C:\\P\\app.exe", ShutDownTarget::Program},
        {41, "", ShutDownTarget::Program},
        {40, "C:\\P\\app.exe", ShutDownTarget::Agent},
        {42, "c:\\p\\agent.exe", ShutDownTarget::Agent},
        {43, "C:\\windows\\system32\\services.exe", ShutDownTarget::System},
        {44, "C:\\WINDOWS\\explorer.exe", ShutDownTarget::System},
        {45, "C:\\windowsapp\\x.exe", ShutDownTarget::Program},
    };
    for (const auto& c : cases) {
        f.processId = c.id;
        f.imagePath = c.image;
        EXPECT_EQ(ShutDownTargetOf(f), c.target) << c.id << " " << c.image;
    }
    f.processId = 41;
    f.imagePath = "C:\\P\\app.exe";
    // With the Windows folder unknown, no path is taken for the system's.
    f.windowsFolder = "";  // unknown: nothing counts as the system's
    EXPECT_EQ(ShutDownTargetOf(f), ShutDownTarget::Program);
}

// ProgramStartCommand quotes the path; surrounding spaces and existing quotes are removed first,
// so the path is never quoted twice.
TEST(UpdateCycle, ProgramsStartByTheirQuotedPath) {
    EXPECT_EQ(ProgramStartCommand("C:\\Program Files\\Dummy\\dummyapp.exe"),
              "\"C:\\Program Files\\Dummy\\dummyapp.exe\"");
    EXPECT_EQ(ProgramStartCommand(" \"C:\\P\\a.exe\" "), "\"C:\\P\\a.exe\"");
}

}  // namespace
