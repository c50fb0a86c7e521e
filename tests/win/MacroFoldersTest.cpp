// The macro expansion against this machine and the shell folders behind it,
// under Wine: every lookup gives an existing folder, and the folder macros
// take the system's values.
#include <gtest/gtest.h>
#include <windows.h>

#include "text/Common.h"
#include "text/RunTimeDir.h"
#include "text/ShellDir.h"
#include "util/Dates.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Utils.h"

namespace {

TEST(ShellFolders, EveryLookupGivesAnExistingFolder) {
    using Lookup = Text (*)(bool);
    const struct {
        const char* name;
        Lookup lookup;
    } lookups[] = {
        {"DocumentsAndSettingsDir", DocumentsAndSettingsDir},
        {"UserDir", UserDir},
        {"AllUsersDir", AllUsersDir},
        {"UserLocalAppDataDir", UserLocalAppDataDir},
        {"UserAppDataDir", UserAppDataDir},
        {"AllUsersAppDataDir", AllUsersAppDataDir},
        {"MyDocumentsDir", MyDocumentsDir},
        {"AllUsersDocumentsDir", AllUsersDocumentsDir},
        {"UserStartMenuDir", UserStartMenuDir},
        {"AllUsersStartMenuDir", AllUsersStartMenuDir},
        {"UserStartProgramMenuDir", UserStartProgramMenuDir},
        {"AllUsersStartProgramMenuDir", AllUsersStartProgramMenuDir},
        {"UserDesktopDir", UserDesktopDir},
        {"AllUsersDesktopDir", AllUsersDesktopDir},
    };
    for (const auto& l : lookups) {
        const Text plain = l.lookup(false);
        const Text slashed = l.lookup(true);
        EXPECT_TRUE(platform::FolderExists(plain)) << l.name << ": " << plain;
        EXPECT_EQ(SetBackslash(plain, true), slashed) << l.name;
        EXPECT_NE(plain.back(), '\\') << l.name;
    }
    // The user folder is the documents folder's parent.
    EXPECT_EQ(UserDir(true), ParentFolder(GetFolderPath(0x8005)) + "\\");
    EXPECT_EQ(GetSpecialFolder(-12345), "");
    EXPECT_EQ(GetFolderPath(-12345), "");
}

TEST(ShellFolders, ParentFolders) {
    EXPECT_EQ(ParentFolder("C:\\Users\\Ann\\Documents"), "C:\\Users\\Ann");
    EXPECT_EQ(ParentFolder("C:\\Users\\Ann\\Documents\\"), "C:\\Users\\Ann");
    EXPECT_EQ(ParentFolder("C:\\ProgramData"), "C:");
    EXPECT_EQ(RunTimeFolder(1), "");
}

TEST(MacroExpansion, TakesTheMachinesValues) {
    SetInstallDirs("C:\\Prog\\App", "C:\\Prog\\Common", "");
    EXPECT_EQ(ExpandMacros("<InstallDir>App.exe", "\\", true, true), "C:\\Prog\\App\\App.exe");
    EXPECT_EQ(ExpandMacros("<InstallAuxDir>x", "\\", true, true), "\\x");
    EXPECT_EQ(ExpandMacros("<WinDir>\\notepad.exe", "\\", true, true), WindowsFolder(true) + "notepad.exe");
    EXPECT_EQ(ExpandMacros("<WinSysDir>", "\\", true, true), SystemFolder(false));
    EXPECT_EQ(ExpandMacros("<SrcDir>", "\\", true, true), OwnFolder(false));
    EXPECT_EQ(ExpandMacros("<OriginDir>", "\\", true, true), OwnFolder(false));  // no "/OriginExe" here
    EXPECT_EQ(OriginPath(), OwnExePath(false));
    EXPECT_EQ(ExpandMacros("<TempDir>", "\\", true, true), TempFolder(false));
    EXPECT_EQ(ExpandMacros("<UserAppDataDir>Vendor", "\\", true, true), UserAppDataDir(true) + "Vendor");
    EXPECT_EQ(ExpandMacros("<ComputerName>", "\\", true, true), ComputerNameText());
    EXPECT_EQ(ExpandMacros("<WinDrive>", "\\", true, true), WindowsFolder(true).substr(0, 3));
    EXPECT_TRUE(platform::FolderExists(System16Dir()));
    EXPECT_EQ(ExpandMacros("C:\\A\\B\\..\\C.exe", "\\", true, true), "C:\\A\\C.exe");
    EXPECT_EQ(ExpandMacros("C:\\A\\B\\..\\C.exe", "\\", false, true), "C:\\A\\B\\..\\C.exe");
    EXPECT_EQ(ExpandMacros("<Foo>", "\\", true, true), "<Foo>");
    const CivilTime now = CivilFromDateTime(LocalNow());
    const Text date = ExpandMacros("<Date=6>", "\\", true, true);
    EXPECT_EQ(date, ZeroPad(now.year, 4) + "-" + ZeroPad(now.month, 2) + "-" + ZeroPad(now.day, 2));
    SetInstallDirs("", "", "");
}

}  // namespace
