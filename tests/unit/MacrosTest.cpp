// The macro expansion with a source of fixed values: suffix rules, the order
// of the groups, the date macro, relative parts and the origin path.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "text/Macros.h"

namespace {

// Values as a test machine would give them; records what was asked.
struct FakeSystem {
    std::map<MacroValue, Text> values{
        {MacroValue::InstallDir, "C:\\Prog\\App"},
        {MacroValue::CommonDir, "C:\\Prog\\Common"},
        {MacroValue::AuxDir, "D:\\Aux"},
        {MacroValue::WindowsDir, "C:\\Windows"},
        {MacroValue::SystemDir, "C:\\Windows\\system32"},
        {MacroValue::System16Dir, "C:\\Windows\\system"},
        {MacroValue::OriginDir, "E:\\dl"},
        {MacroValue::LoggedUserName, "ann"},
        {MacroValue::RegisteredOwner, "Ann Owner"},
        {MacroValue::RegisteredOrganization, "Org"},
        {MacroValue::ComputerName, "PC1"},
        {MacroValue::DomainName, "DOM"},
        {MacroValue::UserAppDataDir, "C:\\Users\\ann\\AppData\\Roaming"},
        {MacroValue::TempDir, "C:\\Temp"},
        {MacroValue::OwnDir, "C:\\Prog\\App"},
    };
    std::set<MacroValue> asked;
    std::set<Text> provided;
    // The source refers to these; it is used while the fake lives.
    std::function<Text(MacroValue)> value = [this](MacroValue v) {
        asked.insert(v);
        auto it = values.find(v);
        return it == values.end() ? Text() : it->second;
    };
    std::function<Text(int)> noRunTimeDir = [](int) { return Text(); };
    std::function<Text(const Text&)> provide = [this](const Text& name) {
        provided.insert(name);
        return Text();
    };

    TMacroSource Source() {
        TMacroSource s;
        s.value = value;
        s.runTimeDir = noRunTimeDir;
        s.provider = provide;
        s.now = CivilTime{2012, 3, 5, 7, 8, 9, 0};
        s.dateSeparator = '.';
        s.timeSeparator = ':';
        s.monthName = "March";
        return s;
    }
};

Text Expand(const Text& text, bool folderMacros = true) {
    FakeSystem system;
    return ExpandMacroText(text, "\\", folderMacros, system.Source());
}

TEST(ReplaceMacro, SuffixByWhatFollowsTheFirstOccurrence) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"<InstallDir>App.exe", "C:\\P\\App.exe"},
        {"<installdir>\\App.exe", "C:\\P\\\\App.exe"},  // collapsed later by the expansion
        {"<InstallDir>", "C:\\P"},
        {"<InstallDir> x", "C:\\P x"},
        {"|<InstallDir>|x|", "|C:\\P|x|"},
        {"a<InstallDir>a", "aC:\\P\\a"},             // a letter is no delimiter
        {"<<InstallDir><", "<C:\\P\\<"},               // neither is "<"
        {"<InstallDir> <InstallDir>x", "C:\\P C:\\Px"},  // all take the first's choice
        {"no macro", "no macro"},
        {"<InstallDir", "<InstallDir"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceMacro(c.text, "<InstallDir>", "C:\\P", "\\"), c.result) << c.text;
    // A value that holds the macro is not scanned again.
    EXPECT_EQ(ReplaceMacro("<A>", "<A>", "<A><A>", "\\"), "<A><A>");
    EXPECT_EQ(ReplaceMacro("x", "", "v", "\\"), "x");
}

TEST(ExpandMacros, FoldersSuffixesAndCleaning) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"<InstallDir>App.exe", "C:\\Prog\\App\\App.exe"},
        {"<installdir>\\App.exe", "C:\\Prog\\App\\App.exe"},
        {"<InstallDir>", "C:\\Prog\\App"},
        {"<InstallDir> x", "C:\\Prog\\App x"},
        {"|<InstallDir>|<WinDir>|", "|C:\\Prog\\App|C:\\Windows|"},
        {"<Windows Directory>\\<InstallDir>App.exe", "C:\\Windows\\App.exe"},  // group A removes the install macro
        {"<Application Folder>x.exe", "C:\\Prog\\App\\x.exe"},
        {"<InstallDrive>x", "C:\\x"},
        {"<OriginDisk>\\x", "E:\\x"},
        {"<WinSysDir>\\drivers", "C:\\Windows\\system32\\drivers"},
        {"<UserAppDataDir>Vendor", "C:\\Users\\ann\\AppData\\Roaming\\Vendor"},
        {"<AbsoluteDir>C:\\x", "C:\\x"},
        {"<RunTimeDir_1>x", "\\x"},
        {"<RunTimeDir_9>x", "<RunTimeDir_9>x"},
        {"<Foo>\\<InstallDir>", "<Foo>\\C:\\Prog\\App"},
        {"<EnteredSerialNum>", ""},
        {"<LastExecutableExitCode>", "0"},
        {"<UserName>@<COMPUTERNAME>", "Ann Owner@PC1"},
        {"\\\\server\\<InstallDir>\\\\x", "\\\\server\\C:\\Prog\\App\\x"},
        {"plain\\\\text", "plain\\\\text"},  // no macro: not cleaned
        {"<Foo>\\\\x", "<Foo>\\\\x"},         // nothing replaced: not cleaned
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.text), c.result) << c.text;
}

TEST(ExpandMacros, IdentityMacrosAloneWithoutFolders) {
    EXPECT_EQ(Expand("<LoggedUserName> <InstallDir>", false), "ann <InstallDir>");
    EXPECT_EQ(Expand("<CompanyName>\\\\<CurrentDomainName>", false), "Org\\\\DOM");
}

TEST(ExpandMacros, AsksOnlyForWhatOccurs) {
    FakeSystem system;
    ExpandMacroText("<WinDir>\\<EnteredUserName><ProjectName>", "\\", true, system.Source());
    EXPECT_EQ(system.asked, (std::set<MacroValue>{MacroValue::WindowsDir}));
    EXPECT_EQ(system.provided, (std::set<Text>{"UserName", "ProjectName"}));
    FakeSystem quiet;
    ExpandMacroText("nothing < here", "\\", true, quiet.Source());
    EXPECT_TRUE(quiet.asked.empty());
}

TEST(ExpandMacros, UnbalancedAndNestedBrackets) {
    const char* texts[] = {"<", ">", "<<<<", ">>><<<", "<Install<InstallDir>Dir>", "<<InstallDir>>",
                           "<InstallDir", "InstallDir>", "<Date=", "<Date=6", "<Date=>", "<Date=<Date=6>>",
                           "<RunTimeDir_", "<RunTimeDir_1", "\\\\\\\\<", "<\\\\\\\\>"};
    for (const char* t : texts) {
        const Text once = Expand(t);
        EXPECT_LE(once.size(), Text(t).size() + 64) << t;
    }
    EXPECT_EQ(Expand("<Install<InstallDir>Dir>"), "<InstallC:\\Prog\\App\\Dir>");
    EXPECT_EQ(Expand("<<InstallDir>>"), "<C:\\Prog\\App\\>");
    EXPECT_EQ(Expand("<Date=<Date=6>>"), "<Date=<Date=6>>");  // the first date macro names no form
}

TEST(ExpandMacros, ValuesThatHoldMacrosStayBounded) {
    // Each folder value names the next folder macro many times: replaced
    // through, the text would grow to 700^3 copies.
    FakeSystem system;
    Text common;
    Text aux;
    for (int i = 0; i < 700; ++i) {
        system.values[MacroValue::InstallDir] += "<Common Folder>";
        common += "<Auxiliary Folder>";
        aux += "<Windows Directory>";
    }
    system.values[MacroValue::CommonDir] = common;
    system.values[MacroValue::AuxDir] = aux;
    const Text expanded = ExpandMacroText("<Application Folder>", "\\", true, system.Source());
    EXPECT_LE(expanded.size(), kMaxMacroText);
    EXPECT_NE(expanded.find("<Common Folder>"), Text::npos);  // left where it would have passed the bound
    EXPECT_EQ(ReplaceMacro(Text(10, 'x') + "<A>", "<A>", Text(kMaxMacroText, 'v'), ""), Text(10, 'x') + "<A>");
    EXPECT_EQ(ReplaceMacro("<A>x", "<A>", Text(kMaxMacroText - 2, 'v'), "\\").size(), kMaxMacroText);
}

TEST(DateMacro, Forms) {
    const CivilTime t{2012, 3, 5, 7, 8, 9, 0};
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"<Date=6>", "2012-03-05"},         {"<Date=#>", "05.March.2012"},
        {"<Date=0>", "4447"},               {"<Date=1>", "05-03-12"},
        {"<Date=2>", "03-05-12"},           {"<Date=3>", "12-03-05"},
        {"<Date=4>", "05-03-2012"},         {"<Date=5>", "03-05-2012"},
        {"<Date=7>", "2012-03-05 07:08:09"}, {"<date=6>x", "2012-03-05x"},
        {"<Date=9>", "<Date=9>"},           {"<Date=6><Date=1>", "2012-03-05<Date=1>"},
        {"<Date=6", "<Date=6"},             {"<Date=6 x>", "2012-03-05x>"},
        {"a<Date=>", "a<Date=>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandDateMacro(c.text, t, '.', ':', "March"), c.result) << c.text;
    EXPECT_EQ(ExpandDateMacro("<Date=0>", CivilTime{1999, 12, 31, 12, 0, 0, 0}, '.', ':', ""), "0");  // truncated
}

TEST(ResolveRelative, WholeTextsAndListItems) {
    auto full = [](const Text& path) { return "FULL(" + path + ")"; };
    EXPECT_EQ(ResolveRelativePaths("C:\\A\\B\\..\\C.exe", full), "FULL(C:\\A\\B\\..\\C.exe)");
    EXPECT_EQ(ResolveRelativePaths("C:\\A\\C.exe", full), "C:\\A\\C.exe");
    EXPECT_EQ(ResolveRelativePaths("|C:\\A\\..\\x|y|", full), "|FULL(C:\\A\\..\\x)|y|");
    EXPECT_EQ(ResolveRelativePaths(",..\\a,b\\..,", full), ",FULL(..\\a),FULL(b\\..),");
    EXPECT_EQ(ResolveRelativePaths("|..\\x", full), "FULL(|..\\x)");  // no item: the whole text
    EXPECT_EQ(ResolveRelativePaths("", full), "");
}

TEST(OriginPath, FromTheSwitchOrTheOwnPath) {
    const struct {
        const char* line;
        const char* origin;
    } cases[] = {
        {"/OriginExe=\"D:\\setup.exe\" /hide", "D:\\setup.exe"},
        {"/originexe=D:\\setup.exe", "D:\\setup.exe"},
        {"/hide /OriginExe=  \"\"\"E:\\a b\\s.exe\"\" ", "E:\\a b\\s.exe"},
        {"/OriginExe= /hide", "C:\\own.exe"},
        {"/OriginExe", "C:\\own.exe"},
        {"/X", "C:\\own.exe"},
        {"/OriginExe=\"", "C:\\own.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(OriginPathOf(c.line, "C:\\own.exe"), c.origin) << c.line;
}

}  // namespace
