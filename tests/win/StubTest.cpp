// The program's version resource and the own command line.
#include <gtest/gtest.h>
#include <windows.h>

#include "stub/StubGlob.h"
#include "stub/Version.h"
#include "util/Utils.h"

namespace {

TEST(FileVersionText, ReadsTheVersionResource) {
    EXPECT_EQ(FileVersionText(OwnFolder(true) + "stub.exe"), STUB_VERSION_TEXT);
    EXPECT_EQ(FileVersionText(OwnExePath(false)), "");      // this test program has none
    EXPECT_EQ(FileVersionText(""), "");                     // empty: the own executable
    EXPECT_EQ(FileVersionText(OwnFolder(true) + "missing.exe"), "");
    Text system = FileVersionText(SystemFolder(true) + "kernel32.dll");
    EXPECT_EQ(std::count(system.begin(), system.end(), '.'), 3) << system;
}

// A context made from a command line: its tail, switches and run mode.
TEST(StubContextTest, ReadsItsCommandLineAndImage) {
    const Text image = OwnExePath(false);
    StubContext ctx(GetModuleHandleA(nullptr), "\"" + image + "\" /SpanCdLvl=2  /hide /WAIT=7", image);
    EXPECT_EQ(ctx.commandTail, "/SpanCdLvl=2  /hide /WAIT=7");
    EXPECT_TRUE(HasSwitch(ctx, "/hide"));
    EXPECT_EQ(GetSwitchInt(ctx, "/WAIT=", 0), 7);
    EXPECT_EQ(GetSwitchValue(ctx, "/no-such-switch="), "");
    EXPECT_EQ(GetSwitchInt(ctx, "/no-such-switch=", 17), 17);
    EXPECT_TRUE(IsCdSetSecondStage(ctx));
    EXPECT_FALSE(IsCdSetFirstStage(ctx));
    EXPECT_EQ(ctx.macros.origin, image);
    EXPECT_EQ(ImageFolder(ctx, true), OwnFolder(true));
    // This test program carries no package: no agent, no agent names.
    EXPECT_FALSE(ctx.isAgent);
    EXPECT_EQ(ctx.package.AgentExeName(), "");
    EXPECT_FALSE(ThisIs_Plain_AutoUpdate_Exe(ctx));
    EXPECT_FALSE(X_ExeIsRunning(ctx));
    EXPECT_EQ(ctx.exitCode, 0);
}

}  // namespace
