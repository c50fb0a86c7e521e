// The macro expansion against this machine and the shell folders behind it,
// under Wine: every lookup gives an existing folder, and the folder macros
// take the system's values.
#include <gtest/gtest.h>
#include <windows.h>

#include "text/Common.h"
#include "text/Macros.h"
#include "text/RunTimeDir.h"
#include "text/ShellDir.h"
#include "util/Dates.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Utils.h"

namespace {

// Each lookup takes whether to end the folder with a backslash; the table lets one loop hold every
// lookup to the same three checks.
TEST(ShellFolders, EveryLookupGivesAnExistingFolder) {
    using Lookup = Text (*)(bool);
    const struct {
        // Used only to label a failing expectation.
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
        // The two forms differ only by the trailing backslash, so the plain form with one appended
        // must equal the slashed form exactly.
        EXPECT_EQ(SetBackslash(plain, true), slashed) << l.name;
        EXPECT_NE(plain.back(), '\\') << l.name;
    }
    // The user folder is the documents folder's parent.
    EXPECT_EQ(UserDir(true), ParentFolder(GetFolderPath(0x8005)) + "\\");
    // An id no lookup knows gives empty text from both functions.
    EXPECT_EQ(GetSpecialFolder(-12345), "");
    EXPECT_EQ(GetFolderPath(-12345), "");
}

TEST(ShellFolders, ParentFolders) {
    EXPECT_EQ(ParentFolder("C:\\Users\\Ann\\Documents"), "C:\\Users\\Ann");
    // A trailing backslash on the input does not change the parent found.
    EXPECT_EQ(ParentFolder("C:\\Users\\Ann\\Documents\\"), "C:\\Users\\Ann");
    // A folder directly under the drive has the bare drive as its parent, with no backslash.
    EXPECT_EQ(ParentFolder("C:\\ProgramData"), "C:");
    EXPECT_EQ(RunTimeFolder(1), "");
}

TEST(MacroExpansion, TakesTheMachinesValues) {
    TMacroFacts facts{"C:\\Prog\\App", "C:\\Prog\\Common", "", OriginPathOf(GetCommandLineA(), OwnExePath(false))};
    const auto expand = [&facts](const Text& text, bool resolveRelative = true) {
        return ExpandMacros(facts, text, "\\", resolveRelative, true);
    };
    EXPECT_EQ(expand("<InstallDir>App.exe"), "C:\\Prog\\App\\App.exe");
    // With an empty third field, the folder expands to nothing, so "<InstallAuxDir>x" leaves only
    // the "\\" separator: "\\x".
    EXPECT_EQ(expand("<InstallAuxDir>x"), "\\x");
    EXPECT_EQ(expand("<WinDir>\\notepad.exe"), WindowsFolder(true) + "notepad.exe");
    EXPECT_EQ(expand("<WinSysDir>"), SystemFolder(false));
    EXPECT_EQ(expand("<SrcDir>"), OwnFolder(false));
    // With no origin named on the command line, the origin is this program's own path.
    EXPECT_EQ(facts.origin, OwnExePath(false));  // no "/OriginExe" here
    EXPECT_EQ(expand("<OriginDir>"), OwnFolder(false));
    facts.origin = "C:\\Media\\Setup.exe";
    // The origin macro takes the origin's folder without its file name or a trailing backslash.
    EXPECT_EQ(expand("<OriginDir>"), "C:\\Media");
    EXPECT_EQ(expand("<TempDir>"), TempFolder(false));
    EXPECT_EQ(expand("<UserAppDataDir>Vendor"), UserAppDataDir(true) + "Vendor");
    EXPECT_EQ(expand("<ComputerName>"), ComputerNameText());
    // The drive macro is the first three characters of the slashed Windows folder, drive letter,
    // colon and backslash.
    EXPECT_EQ(expand("<WinDrive>"), WindowsFolder(true).substr(0, 3));
    EXPECT_TRUE(platform::FolderExists(System16Dir()));
    EXPECT_EQ(expand("C:\\A\\B\\..\\C.exe"), "C:\\A\\C.exe");
    // With resolveRelative false, ".." segments stay in the text as written.
    EXPECT_EQ(expand("C:\\A\\B\\..\\C.exe", false), "C:\\A\\B\\..\\C.exe");
    // A name that is no known macro passes through unchanged, brackets included.
    EXPECT_EQ(expand("<Foo>"), "<Foo>");
    const CivilTime now = CivilFromDateTime(LocalNow());
    const Text date = expand("<Date=6>");
    // The expected date is a four-digit year, then a two-digit month and day, joined by hyphens.
    EXPECT_EQ(date, ZeroPad(now.year, 4) + "-" + ZeroPad(now.month, 2) + "-" + ZeroPad(now.day, 2));
}

}  // namespace
