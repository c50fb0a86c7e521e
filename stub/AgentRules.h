// The auto-update agent's decisions that need no Windows: the kinds of its
// INI keys and every key it reads, the flag overrides and their list, the
// update decision, whether a check is due, the counting rules of the
// one-second tick, the meaning of the agent messages and the texts the agent
// composes. The Win32 side (StubGlob, StubAU) reads the files, the registry
// and the clock and hands the values in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "util/Text.h"

// The window messages the plain agent and other programs post (or send) to
// the transient copy's window (WM_USER + 99 .. 101).
constexpr unsigned wm_ShutDown = 1123;  // lifetime := first parameter
constexpr unsigned wm_LocalMsg = 1124;  // client window, client message
constexpr unsigned wm_AgentMsg = 1125;  // type, value; the answer is the result

// --- keys -------------------------------------------------------------------------

enum class AgentFile : uint8_t { Original, Info };
enum class KeyKind : uint8_t { Text, Int64, Int32, Flag };

// One key the agent reads: its file, section, name, kind and default (as
// text), and for the flags another program may override, the override's
// position (1..8; 0: none).
struct TAgentKey {
    AgentFile file;
    const char* section;
    const char* name;
    KeyKind kind;
    const char* dflt;
    int overridePosition;
};

namespace agentkey {
inline constexpr char kOriginalSetup[] = "OriginalSetup";
inline constexpr char kMsgBox[] = "MsgBox";
inline constexpr char kNewSetup[] = "NewSetup";
inline constexpr char kAutoInform[] = "AutoInform";
inline constexpr AgentFile O = AgentFile::Original;
inline constexpr AgentFile I = AgentFile::Info;

// The .original file: the installed product.
inline constexpr TAgentKey ProbeSecondsInterval{O, kOriginalSetup, "ProbeSecondsInterval", KeyKind::Int64, "0", 0};
inline constexpr TAgentKey ProbeSecondsLast{O, kOriginalSetup, "ProbeSecondsLast", KeyKind::Int64, "0", 0};
inline constexpr TAgentKey ReAskSecondsInterval{O, kOriginalSetup, "ReAskSecondsInterval", KeyKind::Int64, "0", 0};
inline constexpr TAgentKey ReAskSecondsLast{O, kOriginalSetup, "ReAskSecondsLast", KeyKind::Int64, "0", 0};
inline constexpr TAgentKey VersionOriginal{O, kOriginalSetup, "VersionOriginal", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey OriginalStamp{O, kOriginalSetup, "Stamp", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey OriginalProgramName{O, kOriginalSetup, "ProgramName", KeyKind::Text, "", 0};
inline constexpr TAgentKey TargetDir{O, "Directories", "TargetDir", KeyKind::Text, "", 0};
inline constexpr TAgentKey SharedDir{O, "Directories", "SharedDir", KeyKind::Text, "", 0};
inline constexpr TAgentKey AuxiliaryDir{O, "Directories", "AuxiliaryDir", KeyKind::Text, "", 0};
inline constexpr TAgentKey StartUpLink{O, "UnInstall", "StartUpLink", KeyKind::Text, "", 0};
inline constexpr TAgentKey CheckforNewUpdateLink{O, "UnInstall", "CheckforNewUpdateLink", KeyKind::Text, "", 0};
inline constexpr TAgentKey BtnText{O, kMsgBox, "BtnText", KeyKind::Text, "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|", 0};
inline constexpr TAgentKey ErrorCaption{O, kMsgBox, "Error", KeyKind::Text, "Error", 0};
inline constexpr TAgentKey ConfirmCaption{O, kMsgBox, "Confirm", KeyKind::Text, "Confirm", 0};
inline constexpr TAgentKey AttentionCaption{O, kMsgBox, "Attention", KeyKind::Text, "Attention", 0};
inline constexpr TAgentKey CharSet{O, kMsgBox, "CharSet", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey FontName{O, kMsgBox, "FontName", KeyKind::Text, "Tahoma", 0};
inline constexpr TAgentKey FontSize{O, kMsgBox, "FontSize", KeyKind::Int32, "8", 0};

// The information file: the newest publication.
inline constexpr TAgentKey DownloadURL_UPDATE{I, kNewSetup, "DownloadURL_UPDATE", KeyKind::Text, "", 0};
inline constexpr TAgentKey NameOfUpdateFile{I, kNewSetup, "NameOfUpdateFile", KeyKind::Text, "", 0};
inline constexpr TAgentKey SizeOfUpdateFile{I, kNewSetup, "SizeOfUpdateFile", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey RequestConfirmationBeforeDownload{
    I, kNewSetup, "RequestConfirmationBeforeDownload", KeyKind::Flag, "0", 2};
inline constexpr TAgentKey RequestConfirmationBeforeDownloadForce{
    I, kNewSetup, "RequestConfirmationBeforeDownloadForce", KeyKind::Flag, "0", 7};
inline constexpr TAgentKey RequestConfirmationBeforeInstall{
    I, kNewSetup, "RequestConfirmationBeforeInstall", KeyKind::Flag, "0", 3};
inline constexpr TAgentKey RequestConfirmationBeforeInstallForce{
    I, kNewSetup, "RequestConfirmationBeforeInstallForce", KeyKind::Flag, "0", 8};
inline constexpr TAgentKey BackgroundUpdate{I, kNewSetup, "BackgroundUpdate", KeyKind::Flag, "0", 4};
inline constexpr TAgentKey ShutDownMethod{I, kNewSetup, "ShutDownMethod", KeyKind::Text, "", 0};
inline constexpr TAgentKey RestartProcess{I, kNewSetup, "RestartProcess", KeyKind::Flag, "0", 6};
inline constexpr TAgentKey InformFinish{I, kNewSetup, "InformFinish", KeyKind::Flag, "0", 5};
inline constexpr TAgentKey RunningProcess{I, kNewSetup, "RunningProcess", KeyKind::Text, "", 0};
inline constexpr TAgentKey InfoProgramName{I, kNewSetup, "ProgramName", KeyKind::Text, "", 0};
inline constexpr TAgentKey VersionNew{I, kNewSetup, "VersionNew", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey InfoStamp{I, kNewSetup, "Stamp", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey ValidVersions{I, kNewSetup, "ValidVersions", KeyKind::Text, "", 0};
inline constexpr TAgentKey RemoveStartUpShortcut{I, kNewSetup, "RemoveStartUpShortcut", KeyKind::Flag, "0", 0};
inline constexpr TAgentKey RemoveCheckForNewUpdateShortcut{
    I, kNewSetup, "RemoveCheckForNewUpdateShortcut", KeyKind::Flag, "0", 0};
inline constexpr TAgentKey AutoInform{I, "General", "AutoInform", KeyKind::Int64, "0", 0};
inline constexpr TAgentKey DownloadURL_INFORM{I, kAutoInform, "DownloadURL_INFORM", KeyKind::Text, "", 0};
inline constexpr TAgentKey NameOfInformFile{I, kAutoInform, "NameOfInformFile", KeyKind::Text, "", 0};
inline constexpr TAgentKey SizeOfInformFile{I, kAutoInform, "SizeOfInformFile", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey AutoInformW{I, kAutoInform, "AutoInformW", KeyKind::Int32, "360", 0};
inline constexpr TAgentKey AutoInformH{I, kAutoInform, "AutoInformH", KeyKind::Int32, "360", 0};
}  // namespace agentkey

// What a key's raw INI text (empty: missing or empty) means in its kind.
Text KeyText(const TAgentKey& key, const Text& raw);
// Integers: the decimal value, or the default when the text is none;
// 32-bit keys give the low 32 bits, taken as signed.
int64_t KeyInt(const TAgentKey& key, const Text& raw);
// Flags: true exactly when the text is "1".
bool KeyFlag(const Text& raw);
// The low 32 bits of a value, taken as a signed 32-bit number.
int32_t LowInt32(int64_t value);
// The value limited to the signed 32-bit range.
int32_t ClampToInt32(int64_t value);

// The information file's name: the text after the last backslash or colon
// of ProductInfo's field 1; the .original file's: that name cut before its
// first dot, followed by ".original".
Text InfoFileNameOf(const Text& infoField);
Text OriginalFileNameOf(const Text& infoField);

// The date-time text of the "__" companion of a clock-seconds key: the
// moment value / 86400 days after 30 December 1899.
Text CompanionText(int64_t clockSeconds, char timeSeparator);
// a + b, held at the ends of the 64-bit range instead of wrapping.
int64_t SaturatingAdd(int64_t a, int64_t b);

// --- flag overrides -------------------------------------------------------------------

// Positions in the override list.
enum class OverrideFlag : int {
    AskBeforeCheck = 1,
    RequestConfirmationBeforeDownload = 2,
    RequestConfirmationBeforeInstall = 3,
    BackgroundUpdate = 4,
    InformFinish = 5,
    RestartProcess = 6,
    RequestConfirmationBeforeDownloadForce = 7,
    RequestConfirmationBeforeInstallForce = 8,
};
constexpr int kOverrideCount = 8;
constexpr uint8_t kNotOverridden = 255;

struct TFlagOverrides {
    std::array<uint8_t, kOverrideCount> bytes{kNotOverridden, kNotOverridden, kNotOverridden, kNotOverridden,
                                              kNotOverridden, kNotOverridden, kNotOverridden, kNotOverridden};
    // Position 1..8; other positions read as not overridden and are not set.
    uint8_t Get(int position) const;
    void Set(int position, uint8_t value);
};

// "|" and each byte in decimal followed by "|".
Text OverrideListText(const TFlagOverrides& overrides);
// Sets each byte whose item (position - 1) is a decimal integer to its low
// 8 bits; missing, empty and other items leave the byte as it is.
void ApplyOverrideList(TFlagOverrides& overrides, const Text& list);
// The plain agent's command line that restarts the agent after an update:
// a new copy even while this one runs, after 10 s, with these overrides.
Text AgentRestartCommand(const Text& agentFolder, const Text& agentExeName, const TFlagOverrides& overrides);
// 255: the key's flag decides; otherwise true exactly for the byte 1.
bool FlagWithOverride(uint8_t overrideByte, const Text& raw);

// --- the update decision ----------------------------------------------------------------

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
int DecisionCodeFor(const TDecisionFacts& facts, const std::function<bool()>& sizeTestPasses);
// Strictly after last + interval, and only for a positive interval.
bool ReAskTimeHasCome(int64_t now, int64_t last, int64_t interval);
// Empty list: passes; else ",<version>," occurs in "," + list + ",".
bool VersionListPasses(const Text& validVersions, int32_t versionOriginal);
// |actual - expected| < 100 in signed 32-bit arithmetic.
bool SizeWithinTolerance(int32_t actual, int32_t expected);

// --- the timer and the agent's state ------------------------------------------------------

// The agent's process-wide counters and requests.
struct TAgentCounters {
    int32_t timerCount = -3;  // checks are considered only above 0
    int32_t lifetime = -1;    // ticks left before the agent quits; -1 none
    bool periodic = true;     // checks by the clock allowed
    bool cycleRequest = false;
    int manualMode = 0;  // 0 none, 2 requested, 1 active
    bool justDownloadInfoFile = false;
    int agentState = 0;  // 0 idle, 1 checking, 2 downloading, 3 installing
    bool inTick = false;
};

// What a tick does after its counting.
struct TTickStart {
    bool busy = false;           // a tick is running: return at once
    bool fetchInfoOnly = false;  // only fetch the information file
    bool postQuit = false;       // the lifetime has run out
    bool considerCheck = false;  // the count is above 0
};
// Steps 1 to 8 of a tick: the guard, the fetch request, the manual mode, the
// lifetime and the count (held at the top of its range).
TTickStart BeginTick(TAgentCounters& counters);
// The end of every tick that began: idle, guard cleared.
void EndTick(TAgentCounters& counters);

// Whether a check is due by the clock (1), due and the last by the clock in
// this process (2), or not (0); clears the cycle request.
int ShotTimeStatus(TAgentCounters& counters, int64_t probeSecondsInterval, int64_t probeSecondsLast, bool testMode,
                   int64_t now);
// After the status: 2 stops checks by the clock for good.
void NoteShotTimeStatus(TAgentCounters& counters, int status);
// The pre-check question is asked for a due check when it is the user's or
// the ask-before-check flag is set.
bool AsksBeforeCheck(int status, int manualMode, bool askBeforeCheck);

// The count a transient copy started with "/SleepX=" n >= 0 begins with: -n.
int32_t SleepTimerCount(int64_t sleepTicks);
// Manual mode ends with the tick that considered a check, whether it ran or
// the user declined it.
void EndConsideredCheck(TAgentCounters& counters);

// Test mode: "TestMode" reads "1" and "TestModeDate" is today's date text.
bool TestModeOn(const Text& testMode, const Text& testModeDate, const Text& today);
// An unforced look at the registry is due more than 30 s after the last
// call (32-bit millisecond tick counts, wrapping).
bool TestModeReadDue(uint32_t now, uint32_t lastRead);

// The agent messages (wm_AgentMsg): what a type means.
enum class AgentMsgKind {
    None,
    Query,          // answer the key's value (low 32 bits)
    QueryState,     // answer the agent state
    Write,          // write the key
    SetOverride,    // flag override position := low 8 bits
    SetLifetime,
    RequestCheck,
    RequestInfoFetch,
};
struct TAgentMsgMeaning {
    AgentMsgKind kind = AgentMsgKind::None;
    const TAgentKey* key = nullptr;  // Query and Write
    int overridePosition = 0;
};
TAgentMsgMeaning AgentMessageMeaning(uint64_t type);
// The clock seconds a message carries for "ProbeSecondsLast" and
// "ReAskSecondsLast". A 32-bit sender can pass today's value (above 2^31)
// only as a negative number, and a 64-bit receiver sees it sign-extended:
// values in the negative 32-bit range count as the unsigned 32-bit number,
// the same that the query of types 10 and 11 answers.
int64_t ClockSecondsFromMessage(int64_t value);
// Applies the meanings that change only the counters and the overrides.
void ApplyAgentMessage(const TAgentMsgMeaning& meaning, int64_t value, TAgentCounters& counters,
                       TFlagOverrides& overrides);

// The question before a manual check: s22, s23 (left out when the source
// is not a web or network path: shorter than 2 characters or with a drive
// colon), s24 and, in test mode, the note; "PROG_NAME" replaced.
Text PreCheckQuestionText(const Text& s22, const Text& s23, const Text& s24, const Text& folder, bool testMode,
                          const Text& programName);

// The report after a manual check that did not run a cycle.
enum class ManualReportKind { NoConnection, DownloadError, NothingToDo };
struct TManualReport {
    ManualReportKind kind;
    Text text;
};
struct TManualReportFacts {
    bool testMode = false;
    bool connected = true;
    Text reason;         // why there is no connection
    Text downloadError;  // of the information file
    Text s2;
    Text s21;
    bool developer = false;
    int code = 0;
};
TManualReport ManualCheckReport(const TManualReportFacts& facts);

// "/WM_MSG=" a:b, each a decimal number or 0.
void ParseClientSwitch(const Text& value, int64_t& window, int64_t& message);

// --- the update and inform cycles ---------------------------------------------------------

// How the running program is shut down before an update ("ShutDownMethod",
// compared exactly): any other text sends nothing but waits for its end.
enum class ShutDownMethod { MessageBox, Close, Quit, Terminate, DontShutDown, WaitOnly };
ShutDownMethod ShutDownMethodOf(const Text& text);

// How a message before downloading or installing is shown: not at all, as
// a notice without a choice, or as a Yes/No question. The user's check
// (manual mode 1) asks nothing.
enum class Confirmation { None, Notice, Question };
Confirmation ConfirmationOf(bool request, bool force, int manualMode);

// The agent texts the cycles compose their messages of ("s3".."s5",
// "s11".."s20"), and the product name for "PROG_NAME".
struct TCycleTexts {
    Text s3, s4, s5;
    Text s11, s12, s13, s14, s15, s16, s17, s18, s19, s20;
    Text programName;
};
// Before downloading: s11 and, for a notice, s19 (with a later question
// before installing) or s18; for a question, s13 or s12.
Text DownloadMessageText(const TCycleTexts& t, bool force, bool confirmInstall);
// Before installing: s20 for a notice, s14 for a question.
Text InstallMessageText(const TCycleTexts& t, bool force);
// The request to close the program: s15 with the program's file name.
Text CloseRequestText(const TCycleTexts& t, const Text& program);
// After the update: s16, followed by s17 when the program is to be asked
// about (s17 keeps any "PROG_NAME").
Text FinishText(const TCycleTexts& t, bool withRestartQuestion);
// The warning after a failed download of the update or inform file: s3 when
// the user aborted it, else the source, an empty line and s4 for a local or
// network source, s5 for a web one.
Text DownloadFailureText(const TCycleTexts& t, const Text& source, bool aborted);

// The name under which the agent stores a fetched update or inform file: the
// file-name part (after the last "\", "/" or ":"). Empty, so that nothing is
// fetched, when that is no plain file name or one that Windows would read as
// another name: a device, a trailing dot or blank (dropped by the system),
// or "~" and a digit (the shape of a short 8.3 alias such as "PRODUC~1.ORI");
// and when it names one of the agent's own files, or a name whose partial
// downloads (name + "." + anything) would replace one.
Text AgentDownloadName(const Text& name, const std::vector<Text>& agentFiles);

// A local or network folder: a drive path ("X:..."), a rooted one ("\..."
// or "/...") or a network path ("\\server\share..."), as opposed to a web
// address.
bool IsFolderSource(const Text& source);
// Whether the agent may fetch from a folder a publication names: only an
// agent whose own address (AgentUrl) is a folder takes a publication's
// folder; a publication that came over the web may not send the agent to
// a network share (which would receive the user's credentials) or a disk.
bool PublicationSourceAllowed(const Text& agentUrl, const Text& publicationFolder);

// Both tokens decoded, to the same value: a damaged token proves nothing.
bool SameDecodedToken(const std::optional<Text>& a, const std::optional<Text>& b);

// Whom the shut-down of "RunningProcess" would reach: nothing running, the
// product, the agent itself (its own process or its plain program), or a
// program of the system (below the Windows folder); the last two are never
// shut down. imagePath is what the found process runs (empty: unknown).
enum class ShutDownTarget { NotRunning, Program, Agent, System };
struct TShutDownFacts {
    uint32_t processId = 0;  // 0: no process runs the program
    uint32_t ownProcessId = 0;
    Text imagePath;
    std::vector<Text> agentPaths;
    Text windowsFolder;
};
ShutDownTarget ShutDownTargetOf(const TShutDownFacts& facts);

// The command line that starts a program again: its path in double quotes,
// so that a path with blanks starts that program and no other.
Text ProgramStartCommand(const Text& program);
