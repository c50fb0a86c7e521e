// The texts the agent composes for the user: the question before the user's
// check, the report after it, and the messages of the update cycle.
#pragma once

#include "util/Text.h"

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
