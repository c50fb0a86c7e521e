// The texts the agent composes.
#include "stub/AgentTexts.h"

#include "stub/AgentDecision.h"
#include "util/Numbers.h"

namespace {

// The note is appended before the "PROG_NAME" replacement, so any mark it carries is replaced too.
constexpr char kTestModeNote[] = "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
constexpr char kProgramNameMark[] = "PROG_NAME";

}  // namespace

Text PreCheckQuestionText(const Text& s22, const Text& s23, const Text& s24, const Text& folder, bool testMode,
                          const Text& programName) {
    // A path shorter than 2 characters, or with a colon second, counts as local and drops s23;
    // "\\server\share" has a backslash second and keeps it.
    const bool localSource = folder.size() < 2 || folder[1] == ':';
    Text text = s22;
    if (!localSource) text += s23;
    text += s24;
    if (testMode) text += kTestModeNote;
    return ReplaceAll(text, kProgramNameMark, programName);
}

TManualReport ManualCheckReport(const TManualReportFacts& f) {
    // Test mode skips both failure reports and always ends in s21.
    if (!f.testMode && !f.connected) {
        return {ManualReportKind::NoConnection, f.s2 + (f.reason.empty() ? Text() : "<P><P>" + f.reason)};
    }
    if (!f.testMode && !f.downloadError.empty()) return {ManualReportKind::DownloadError, f.downloadError};
    Text text = f.s21;
    // For developers, the code and its text are appended, e.g. code 3 adds "(3 - " +
    // DecisionText(3) + ")".
    if (f.developer) text += "<P><P>(" + IntText(f.code) + " - " + DecisionText(f.code) + ")   ";
    return {ManualReportKind::NothingToDo, text};
}

Text DownloadMessageText(const TCycleTexts& t, bool force, bool confirmInstall) {
    // force picks the notice texts (s19/s18) and confirmInstall the variant that promises a later
    // install question.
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
    // Only s16 is replaced before s17 is appended, so s17 keeps its marks.
    Text text = ReplaceAll(t.s16, kProgramNameMark, t.programName);
    if (withRestartQuestion) text += t.s17;
    return text;
}

Text DownloadFailureText(const TCycleTexts& t, const Text& source, bool aborted) {
    if (aborted) return t.s3;
    // Only a drive path or one starting with two backslashes gets s4; a path starting with one
    // backslash gets s5.
    const bool localOrNetwork = (source.size() > 1 && source[1] == ':') || StartsWith("\\\\", source, false);
    return source + "<P><P>" + (localOrNetwork ? t.s4 : t.s5);
}
