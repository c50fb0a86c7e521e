// Start-up: trace and stub log lines around the run-mode dispatch, and the
// own package for the time the dispatch runs.
#include "stub/Stub.h"

#include <windows.h>

#include <memory>

#include "stub/StubGlob.h"
#include "stub/StubWin.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

Text CommandLineText() { return GetCommandLineA(); }

}  // namespace

int RunStub() {
    SetUpTrace();
    const Text exePath = OwnExePath(false);
    const DWORD pid = GetCurrentProcessId();
    Trace() << pid << " ==== STUB START ====> " << CommandLineText() << "<" << trace::endl;

    SetOwnPackage(std::make_unique<TGFileInfo>(exePath));
    SetAutoUpdateProg(OwnPackage().IsAutoUpdateProg());
    EnableStubLog(ThisIs_AutoUpdateProg() && OwnPackage().StubLogBit());
    if (ThisIs_X_AutoUpdate_Exe()) SetStubLogIndent(" X ");
    StubLog("");
    StubLog("");
    StubLog("=== START === " + exePath);
    StubLog("CommandLine=" + CommandLineText());
    StubLog("Agent Version=" + FileVersionText(exePath));
    Trace() << pid << " ==== ThisIs_AutoUpdateProg=" << ThisIs_AutoUpdateProg() << trace::endl;

    DoRunStubWin();
    SetOwnPackage(nullptr);
    Trace() << pid << " ==== STUB END ====> " << CommandLineText() << "<" << trace::endl << trace::endl;
    StubLog("=== EXIT === " + exePath);
    StubLog("");
    return StubExitCode();
}
