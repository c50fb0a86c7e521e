// The agent's portable rules: key kinds, overrides, the decision, the timer's
// counting and the agent messages.
#include "stub/AgentRules.h"

#include <limits>

#include "package/PackFormat.h"
#include "text/VSUB.h"
#include "util/Dates.h"
#include "util/Numbers.h"

namespace {

// These bounds serve ClampToInt32 and the message range in ClockSecondsFromMessage.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// SizeWithinTolerance accepts a difference under this many bytes: 99 passes, 100 fails.
constexpr int kMinSizeDifference = 100;
// DecisionText picks one '|'-separated item of this list by decision code through SUB::Item.
constexpr char kDecisionTexts[] =
    "|Error downloading .INFO file|Error reading .ORIGINAL file|Too early for retesting"
    "|New version is not higher then old version|\"Valid for version\" mismatch|Download file size error|OK|";
// PreCheckQuestionText appends this only in test mode.
constexpr char kTestModeNote[] = "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
// Every occurrence of this mark in a message text is replaced by a program name.
constexpr char kProgramNameMark[] = "PROG_NAME";

}  // namespace

// --- keys -------------------------------------------------------------------------

Text KeyText(const TAgentKey& key, const Text& raw) { return raw.empty() ? Text(key.dflt) : raw; }

int64_t KeyInt(const TAgentKey& key, const Text& raw) {
    // An unparsable raw text falls back to the key's default, and an unparsable default to 0. For
    // an Int32 key, "4294967297" yields 1 through LowInt32, while an Int64 key keeps the full
    // value.
    const int64_t value = ParseInt64Or(raw, ParseInt64Or(key.dflt, 0));
    return key.kind == KeyKind::Int32 ? LowInt32(value) : value;
}

// Only the exact text "1" counts: "01", " 1" and "true" are false.
bool KeyFlag(const Text& raw) { return raw == "1"; }

// Example: 4294967295 gives -1, and 2147483648 gives -2147483648.
int32_t LowInt32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(Clamp64(value, kInt32Min, kInt32Max)); }

Text InfoFileNameOf(const Text& infoField) {
    // Example: "C:\dir\app.info" gives "app.info". Without a backslash or colon the whole text is
    // the name.
    const size_t cut = infoField.find_last_of("\\:");
    return cut == Text::npos ? infoField : infoField.substr(cut + 1);
}

Text OriginalFileNameOf(const Text& infoField) {
    const Text name = InfoFileNameOf(infoField);
    // The cut is at the first dot: "app.v2.info" gives "app.original". With no dot, find returns
    // npos, so the whole name is kept: "app" gives "app.original".
    return name.substr(0, name.find('.')) + ".original";
}

Text CompanionText(int64_t clockSeconds, char timeSeparator) {
    // The division is done in double so the fraction of a day carries the time: 43200 seconds is
    // 0.5, noon of the base day.
    return DayMonthYearTimeText(static_cast<double>(clockSeconds) / 86400.0, timeSeparator);
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // An overflowing sum can only overshoot in b's direction, so b's sign picks the end to hold
    // at.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// --- flag overrides -------------------------------------------------------------------

uint8_t TFlagOverrides::Get(int position) const {
    return position >= 1 && position <= kOverrideCount ? bytes[static_cast<size_t>(position - 1)] : kNotOverridden;
}

void TFlagOverrides::Set(int position, uint8_t value) {
    // Positions outside 1..8 are ignored silently.
    if (position >= 1 && position <= kOverrideCount) bytes[static_cast<size_t>(position - 1)] = value;
}

Text OverrideListText(const TFlagOverrides& overrides) {
    Text list = "|";
    for (uint8_t byte : overrides.bytes) list += IntText(byte) + "|";
    return list;
}

void ApplyOverrideList(TFlagOverrides& overrides, const Text& list) {
    for (int position = 1; position <= kOverrideCount; ++position) {
        int64_t value = 0;
        // An empty fallback makes a missing item fail to parse, so its byte is left unchanged.
        if (TryParseInt64(SUB::Item(list, position - 1, Text()), value)) {
            overrides.Set(position, static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF));
        }
    }
}

Text AgentRestartCommand(const Text& agentFolder, const Text& agentExeName, const TFlagOverrides& overrides) {
    return ProgramStartCommand(agentFolder + agentExeName) + " /_ZZ=99 /WAIT=10 /TRANSIENT=" +
           OverrideListText(overrides);
}

bool FlagWithOverride(uint8_t overrideByte, const Text& raw) {
    // Any byte other than 255 decides by itself: 1 gives true, while 0 or 2 give false whatever
    // the key says.
    return overrideByte == kNotOverridden ? KeyFlag(raw) : overrideByte == 1;
}

// --- the update decision ----------------------------------------------------------------

Text DecisionText(int code) { return SUB::Item(kDecisionTexts, code, Text()); }

// The tests run in this order, and the first that fails gives the code. sizeTestPasses is a
// callback, so the size test runs only after every earlier test has passed. "Too early" needs
// equal stamps, an unripe re-ask time and a non-manual check, so a new stamp or a manual check
// skips it.
int DecisionCodeFor(const TDecisionFacts& f, const std::function<bool()>& sizeTestPasses) {
    if (!f.fetched) return kErrorDownloadingInfo;
    if (f.versionOriginal <= 0) return kErrorReadingOriginal;
    if (f.infoStamp == f.originalStamp && !ReAskTimeHasCome(f.now, f.reAskSecondsLast, f.reAskSecondsInterval) &&
        !f.manual) {
        return kTooEarly;
    }
    // Equal versions count as not higher.
    if (f.versionNew <= f.versionOriginal) return kVersionNotHigher;
    if (!VersionListPasses(f.validVersions, f.versionOriginal)) return kValidVersionMismatch;
    if (!sizeTestPasses()) return kSizeError;
    return kDecisionOk;
}

bool ReAskTimeHasCome(int64_t now, int64_t last, int64_t interval) {
    // An interval of 0 or less never comes. With last 1000 and interval 3600, the time has come
    // from now 4601; at 4600 it has not. Saturation keeps a huge interval from wrapping negative.
    return interval > 0 && now > SaturatingAdd(last, interval);
}

bool VersionListPasses(const Text& validVersions, int32_t versionOriginal) {
    if (validVersions.empty()) return true;
    // Commas around both sides match whole items only. For "10,12" with version 1, ",1," is not
    // found in ",10,12,", while version 12 finds ",12,". An empty list passes every version.
    return Pos("," + IntText(versionOriginal) + ",", "," + validVersions + ",") != 0;
}

bool SizeWithinTolerance(int32_t actual, int32_t expected) {
    // The difference wraps like the 32-bit arithmetic it is defined in.
    const int32_t difference = LowInt32(static_cast<int64_t>(actual) - expected);
    // The magnitude is taken in 64 bits, so a difference of -2147483648 negates without overflow.
    const int64_t magnitude = difference < 0 ? -static_cast<int64_t>(difference) : difference;
    return magnitude < kMinSizeDifference;
}

// --- the timer and the agent's state ------------------------------------------------------

TTickStart BeginTick(TAgentCounters& c) {
    TTickStart start;
    // A tick that starts while another is running returns busy and changes no counter.
    if (c.inTick) {
        start.busy = true;
        return start;
    }
    c.inTick = true;
    // An info-only fetch, requested by message 32, takes the whole tick: lifetime and timer
    // counting are skipped.
    if (c.justDownloadInfoFile) {
        c.justDownloadInfoFile = false;
        start.fetchInfoOnly = true;
        return start;
    }
    c.agentState = 0;
    // A requested manual mode (2) becomes active (1) here. Its timer count resets to 0 and is
    // raised to 1 below, so this tick considers a check.
    if (c.manualMode == 2) c.manualMode = 1;
    if (c.manualMode == 1) c.timerCount = 0;
    // Quit is due when the lifetime was already 0. A negative lifetime never counts down and never
    // quits. Lifetime 2 runs 2→1, 1→0, and the third tick quits.
    start.postQuit = c.lifetime == 0;
    if (c.lifetime >= 0) --c.lifetime;
    if (c.timerCount < kInt32Max) ++c.timerCount;
    // A negative count delays checks. Starting from -3, the counts after each tick are -2, -1, 0,
    // 1, so only the fourth tick considers a check.
    start.considerCheck = c.timerCount > 0;
    return start;
}

void EndTick(TAgentCounters& c) {
    // This clears the guard BeginTick set. It belongs only after a BeginTick that was not busy;
    // clearing the guard during another tick would let a third tick run beside it.
    c.agentState = 0;
    c.inTick = false;
}

int ShotTimeStatus(TAgentCounters& c, int64_t probeSecondsInterval, int64_t probeSecondsLast, bool testMode,
                   int64_t now) {
    // 0 means no check, 1 a check, and 2 a check after which NoteShotTimeStatus stops clock
    // checks. With probe interval 0, last 100 and now 200, the result is 2, so exactly one clock
    // check runs. Interval -1 disables clock checks, but a requested cycle still gives 1. The
    // request is consumed on every call.
    int result = 0;
    if (c.periodic || c.cycleRequest) {
        // Test mode checks every 5 seconds whatever the stored interval is.
        const int64_t interval = testMode ? 5 : probeSecondsInterval;
        if (now >= SaturatingAdd(probeSecondsLast, interval)) result = 1;
        if (probeSecondsInterval == 0 && result == 1) result = 2;
        if (probeSecondsInterval == -1) result = 0;
        if (c.cycleRequest) result = 1;
    }
    c.cycleRequest = false;
    return result;
}

void NoteShotTimeStatus(TAgentCounters& c, int status) {
    if (status == 2) c.periodic = false;
}

bool AsksBeforeCheck(int status, int manualMode, bool askBeforeCheck) {
    // The question is asked only when a check will run and either manual mode is active or the
    // flag asks for it.
    return status > 0 && (manualMode == 1 || askBeforeCheck);
}

// A negative sleep counts as 0. Ten ticks of sleep give a count of -10, and huge values clamp to
// the 32-bit minimum.
int32_t SleepTimerCount(int64_t sleepTicks) { return ClampToInt32(-Max64(sleepTicks, 0)); }

void EndConsideredCheck(TAgentCounters& c) {
    // Active manual mode lasts for one considered check only.
    if (c.manualMode == 1) c.manualMode = 0;
}

bool TestModeOn(const Text& testMode, const Text& testModeDate, const Text& today) {
    // Test mode holds only on the day its date text names, compared as text with today.
    return testMode == "1" && testModeDate == today;
}

bool TestModeReadDue(uint32_t now, uint32_t lastRead) {
    // The sum is taken modulo 2^32 like the tick counter: with lastRead 1000, a read is due from
    // now 31001.
    return now > static_cast<uint32_t>(lastRead + 30000u);
}

int64_t ClockSecondsFromMessage(int64_t value) {
    // This keeps the full clock value a 32-bit sender could only pass as negative.
    return value < 0 && value >= kInt32Min ? static_cast<int64_t>(static_cast<uint32_t>(value)) : value;
}

TAgentMsgMeaning AgentMessageMeaning(uint64_t type) {
    using K = AgentMsgKind;
    switch (type) {
        case 4: return {K::Query, &agentkey::VersionOriginal, 0};
        case 5: return {K::Query, &agentkey::VersionNew, 0};
        case 7: return {K::QueryState, nullptr, 0};
        case 8: return {K::Query, &agentkey::ProbeSecondsInterval, 0};
        case 9: return {K::Query, &agentkey::ReAskSecondsInterval, 0};
        case 10: return {K::Query, &agentkey::ProbeSecondsLast, 0};
        case 11: return {K::Query, &agentkey::ReAskSecondsLast, 0};
        case 12: return {K::Write, &agentkey::ProbeSecondsInterval, 0};
        case 13: return {K::Write, &agentkey::ReAskSecondsInterval, 0};
        case 14: return {K::Write, &agentkey::ProbeSecondsLast, 0};
        case 15: return {K::Write, &agentkey::ReAskSecondsLast, 0};
        case 20: case 21: case 22: case 23: case 24: case 25:
            return {K::SetOverride, nullptr, static_cast<int>(type - 19)};
        case 30: return {K::SetLifetime, nullptr, 0};
        case 31: return {K::RequestCheck, nullptr, 0};
        case 32: return {K::RequestInfoFetch, nullptr, 0};
        default: return {};
    }
}

// Query, QueryState and Write are handled by the caller.
void ApplyAgentMessage(const TAgentMsgMeaning& meaning, int64_t value, TAgentCounters& c, TFlagOverrides& overrides) {
    switch (meaning.kind) {
        case AgentMsgKind::SetOverride:
            overrides.Set(meaning.overridePosition, static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF));
            break;
        case AgentMsgKind::SetLifetime:
            c.lifetime = ClampToInt32(value);
            break;
        case AgentMsgKind::RequestCheck:
            c.cycleRequest = true;
            if (c.timerCount < 1) c.timerCount = 1;
            // Mode 2 becomes active mode 1 at the start of the next tick.
            if (value == 2) c.manualMode = 2;
            break;
        case AgentMsgKind::RequestInfoFetch:
            c.justDownloadInfoFile = true;
            break;
        default:
            break;
    }
}

Text PreCheckQuestionText(const Text& s22, const Text& s23, const Text& s24, const Text& folder, bool testMode,
                          const Text& programName) {
    // A folder shorter than 2 characters, or with ':' as its second character, counts as a local
    // source and leaves s23 out. "C:\x" and "" are local; "\\srv" is not.
    const bool localSource = folder.size() < 2 || folder[1] == ':';
    const Text text = s22 + (localSource ? Text() : s23) + s24 + (testMode ? Text(kTestModeNote) : Text());
    // Every occurrence of PROG_NAME is replaced, including any inside the test-mode note.
    return ReplaceAll(text, kProgramNameMark, programName);
}

TManualReport ManualCheckReport(const TManualReportFacts& f) {
    // Outside test mode, a missing connection is reported first, then a download error. The reason
    // is appended only when it is not empty. Developer mode adds the decision code and its text to
    // the "nothing to do" report.
    if (!f.testMode && !f.connected) {
        return {ManualReportKind::NoConnection, f.s2 + (f.reason.empty() ? Text() : "<P><P>" + f.reason)};
    }
    if (!f.testMode && !f.downloadError.empty()) return {ManualReportKind::DownloadError, f.downloadError};
    Text text = f.s21;
    if (f.developer) text += "<P><P>(" + IntText(f.code) + " - " + DecisionText(f.code) + ")   ";
    return {ManualReportKind::NothingToDo, text};
}

void ParseClientSwitch(const Text& value, int64_t& window, int64_t& message) {
    const Text list = ":" + value + ":";
    window = SUB::ItemInt(list, 0, 0);
    message = SUB::ItemInt(list, 1, 0);
}

// --- the update and inform cycles ---------------------------------------------------------

ShutDownMethod ShutDownMethodOf(const Text& text) {
    // Only these exact texts select a method. Any other text, including an empty one, means
    // waiting only.
    if (text == "Issue a Message Box") return ShutDownMethod::MessageBox;
    if (text == "Using WM_CLOSE") return ShutDownMethod::Close;
    if (text == "Using WM_QUIT") return ShutDownMethod::Quit;
    if (text == "Using Terminate Process") return ShutDownMethod::Terminate;
    if (text == "Don't Shut Down") return ShutDownMethod::DontShutDown;
    return ShutDownMethod::WaitOnly;
}

Confirmation ConfirmationOf(bool request, bool force, int manualMode) {
    // Active manual mode suppresses any confirmation. The force flag turns the question into a
    // notice.
    if (!request || manualMode == 1) return Confirmation::None;
    return force ? Confirmation::Notice : Confirmation::Question;
}

Text DownloadMessageText(const TCycleTexts& t, bool force, bool confirmInstall) {
    // s11 always leads, and the force and confirmInstall flags pick one of four second parts.
    const Text& second = force ? (confirmInstall ? t.s19 : t.s18) : (confirmInstall ? t.s13 : t.s12);
    return ReplaceAll(t.s11 + second, kProgramNameMark, t.programName);
}

Text InstallMessageText(const TCycleTexts& t, bool force) {
    return ReplaceAll(force ? t.s20 : t.s14, kProgramNameMark, t.programName);
}

Text CloseRequestText(const TCycleTexts& t, const Text& program) {
    return ReplaceAll(t.s15, kProgramNameMark, FileNamePart(program));
}

Text FinishText(const TCycleTexts& t, bool withRestartQuestion) {
    return ReplaceAll(t.s16, kProgramNameMark, t.programName) + (withRestartQuestion ? t.s17 : Text());
}

Text DownloadFailureText(const TCycleTexts& t, const Text& source, bool aborted) {
    if (aborted) return t.s3;
    // A drive path (':' second) or a "\\" network path gets s4; any other source gets s5. An abort
    // ignores the source.
    const bool localOrNetwork = (source.size() > 1 && source[1] == ':') || StartsWith("\\\\", source, false);
    return source + "<P><P>" + (localOrNetwork ? t.s4 : t.s5);
}

namespace {

// A name the system would store under another name, or that may stand for
// another file: a trailing dot or blank is dropped, and "~" with a digit is
// how short aliases are formed.
bool IsAliasedName(const Text& name) {
    // Examples are "setup.exe." with its trailing dot, and "SETUP~1.EXE".
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return true;
    for (size_t tilde = name.find('~'); tilde != Text::npos; tilde = name.find('~', tilde + 1)) {
        if (tilde + 1 < name.size() && name[tilde + 1] >= '0' && name[tilde + 1] <= '9') return true;
    }
    return false;
}

}  // namespace

Text AgentDownloadName(const Text& name, const std::vector<Text>& agentFiles) {
    const Text plain = FileNamePart(name);
    // An empty result refuses the name: it is not a flat piece name, holds ?, ", < or >, or is
    // aliased.
    if (!pack::IsFlatPieceName(plain) || plain.find_first_of("?\"<>") != Text::npos || IsAliasedName(plain))
        return Text();
    for (const Text& own : agentFiles) {
        // Names equal to one of the agent's own files are refused, and so are names that form the
        // part before a dot of one: "agent" is refused when "agent.exe" is listed.
        if (SameText(plain, own) || StartsWith(plain + ".", own, true)) return Text();
    }
    return plain;
}

bool IsFolderSource(const Text& source) {
    const Text path = Trim(source);
    // A source counts as a folder when it starts with a drive letter and colon, or with a slash or
    // backslash; surrounding blanks are ignored.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool PublicationSourceAllowed(const Text& agentUrl, const Text& publicationFolder) {
    // A folder publication is allowed only to an agent whose own URL is a folder too. A non-folder
    // publication is always allowed.
    return !IsFolderSource(publicationFolder) || IsFolderSource(agentUrl);
}

// Two missing tokens do not count as the same.
bool SameDecodedToken(const std::optional<Text>& a, const std::optional<Text>& b) { return a && b && *a == *b; }

ShutDownTarget ShutDownTargetOf(const TShutDownFacts& f) {
    // Order matters: a process that is not running, this agent itself, a listed agent path, then
    // the Windows folder as prefix; anything else is the program. Empty agent paths are skipped so
    // they match nothing.
    if (f.processId == 0) return ShutDownTarget::NotRunning;
    if (f.processId == f.ownProcessId) return ShutDownTarget::Agent;
    for (const Text& agent : f.agentPaths) {
        if (!agent.empty() && SameTextTrim(f.imagePath, agent)) return ShutDownTarget::Agent;
    }
    const Text windows = SetBackslash(f.windowsFolder, true);
    // Requiring more than one character keeps a near-empty folder from marking every path as
    // system.
    if (windows.size() > 1 && StartsWith(windows, f.imagePath, true)) return ShutDownTarget::System;
    return ShutDownTarget::Program;
}

// The path is trimmed and dequoted first, so an already quoted path is not quoted twice.
Text ProgramStartCommand(const Text& program) { return "\"" + TrimDequote(program, true) + "\""; }
