// The agent's INI keys, which need no Windows: every key the agent reads
// with its file, section, kind and default, what a key's raw text means in
// its kind, and the names of the agent's two INI files.
#pragma once

#include <cstdint>

#include "util/Text.h"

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
// The stored information file's Last-Modified and ETag, as the server sent
// them: the next check asks for it only if it changed.
inline constexpr TAgentKey InfoLastModified{O, kOriginalSetup, "InfoLastModified", KeyKind::Text, "", 0};
inline constexpr TAgentKey InfoETag{O, kOriginalSetup, "InfoETag", KeyKind::Text, "", 0};
// Clock seconds before which no check by the clock runs: a busy server's
// Retry-After (at most a day after the check that was told so).
inline constexpr TAgentKey ProbeSecondsNotBefore{O, kOriginalSetup, "ProbeSecondsNotBefore", KeyKind::Int64, "0", 0};
// The pace of downloads in the background in KB (1024 bytes) per second;
// 0 or less: one block of at most 8 KB after each 2 ms wait.
inline constexpr TAgentKey BackgroundKBPerSecond{O, kOriginalSetup, "BackgroundKBPerSecond", KeyKind::Int64, "0", 0};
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
// A signed publication's pins: the update file's SHA-256 (64 hex digits).
inline constexpr TAgentKey SHA256OfUpdateFile{I, kNewSetup, "SHA256OfUpdateFile", KeyKind::Text, "", 0};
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
// A signed publication's pin of the inform file (its size: SizeOfInformFile).
inline constexpr TAgentKey SHA256OfInformFile{I, kAutoInform, "SHA256OfInformFile", KeyKind::Text, "", 0};
inline constexpr TAgentKey SizeOfInformFile{I, kAutoInform, "SizeOfInformFile", KeyKind::Int32, "0", 0};
inline constexpr TAgentKey AutoInformW{I, kAutoInform, "AutoInformW", KeyKind::Int32, "360", 0};
inline constexpr TAgentKey AutoInformH{I, kAutoInform, "AutoInformH", KeyKind::Int32, "360", 0};
}  // namespace agentkey

// What a key's raw INI text (empty: missing or empty) means in its kind.
Text KeyText(const TAgentKey& key, Text raw);
// Integers: the decimal value, or the default when the text is none;
// 32-bit keys give the low 32 bits, taken as signed.
int64_t KeyInt(const TAgentKey& key, const Text& raw);
// Flags: true exactly when the text is "1".
bool KeyFlag(const Text& raw);
// BackgroundKBPerSecond as bytes per second: 0 (the block cadence) for a
// value of 0 or less, else the value times 1024, held below overflow.
uint64_t BackgroundBytesPerSecond(int64_t kbPerSecond);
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
