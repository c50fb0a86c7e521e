// Start-up: the process's context, and trace and stub log lines around the
// run-mode dispatch.
#include "stub/Stub.h"

#include "stub/StubGlob.h"
#include "stub/StubWin.h"
#include "util/TraceFormat.h"
#include "util/VDebug.h"

namespace {

// Only an agent whose package asks for it keeps a stub log; the transient
// copy's lines stand out by their indent.
void EnableStubLog(StubContext& ctx) {
    if (!ctx.isAgent || !ctx.package.StubLogBit()) return;
    ctx.trace.EnableStubLog(trace::StubLogPathFor(ctx.image), ThisIs_X_AutoUpdate_Exe(ctx) ? " X " : "   ");
}

}  // namespace

int RunStub(HINSTANCE instance, const Text& commandLine, const Text& image) {
    StubContext ctx(instance, commandLine, image);
    ctx.PidTrace() << " ==== STUB START ====> " << commandLine << "<" << trace::endl;
    EnableStubLog(ctx);
    ctx.StubLog("");
    ctx.StubLog("");
    ctx.StubLog("=== START === ", image);
    ctx.StubLog("CommandLine=", commandLine);
    ctx.StubLog("Agent Version=", FileVersionText(image));
    ctx.PidTrace() << " ==== ThisIs_AutoUpdateProg=" << ctx.isAgent << trace::endl;

    DoRunStubWin(ctx);
    ctx.PidTrace() << " ==== STUB END ====> " << commandLine << "<" << trace::endl << trace::endl;
    ctx.StubLog("=== EXIT === ", image);
    ctx.StubLog("");
    return ctx.exitCode;
}
