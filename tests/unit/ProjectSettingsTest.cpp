// The key table: every key found by its name and by its field, and every
// value checked by its key's kind when it is set.
#include <gtest/gtest.h>

#include <string>

#include "package/ProjectSettings.h"
#include "util/Numbers.h"
#include "util/Platform.h"

namespace {

// Turns each platform::kPathSeparator into '/', so one expected path such as "proj/a.ini" matches
// whatever separator SetProjectKey joined with; where the separator already is '/', the path comes
// back unchanged.
Text Slashed(Text path) {
    for (char& c : path) {
        if (c == platform::kPathSeparator) c = '/';
    }
    return path;
}

// A setting as "kind:value", so that a case shows the kind it was read as.
struct Shown {
    Text operator()(const Text& setting) const { return "text:" + setting; }
    Text operator()(const pack::TPathSetting& setting) const { return "path:" + Slashed(setting.Path()); }
    Text operator()(const pack::TPathListSetting& setting) const {
        Text shown = "paths:";
        for (const Text& path : setting.Paths()) shown += Slashed(path) + ";";
        return shown;
    }
    Text operator()(const pack::TFlagSetting& setting) const {
        // "none" means the flag was never given, which keeps an empty value apart from "0".
        return Text("flag:") + (!setting.given ? "none" : setting.on ? "1" : "0");
    }
    Text operator()(const pack::TNumberSetting& setting) const {
        // An empty written text means no number was given; otherwise the value is shown beside the
        // text as written, so "007" shows "number:7 as 007".
        return "number:" + (setting.written.empty() ? Text("none") : IntText(setting.value) + " as " + setting.written);
    }
};

// key.field holds a pointer to one member of TProjectSettings; std::visit calls the lambda with
// whichever alternative it holds, and settings.*field reads that member for the matching Shown
// overload.
Text Show(const pack::TProjectSettings& settings, const pack::TProjectKey& key) {
    return std::visit([&](auto field) { return Shown()(settings.*field); }, key.field);
}

// Each table entry must come back, by address, from its upper-cased name and from its name as
// written, so lookup ignores case; KeyOf must map its field back to that same entry, which fails
// when two keys share one field.
TEST(ProjectKeys, EachKeyIsFoundByItsNameInAnyCaseAndByItsOwnField) {
    for (const pack::TProjectKey& key : pack::ProjectKeys()) {
        EXPECT_EQ(pack::FindProjectKey(UpperText(key.name)), &key) << key.name;
        EXPECT_EQ(pack::FindProjectKey(key.name), &key) << key.name;
        EXPECT_EQ(&pack::KeyOf(key.field), &key) << key.name << " shares its field with another key";
    }
    EXPECT_EQ(pack::FindProjectKey("Colour"), nullptr);
    EXPECT_EQ(pack::FindProjectKey(""), nullptr);
}

TEST(ProjectKeys, ValuesAreCheckedAndReadByTheirKind) {
    // Each case sets one key on fresh settings, and folder is the project folder that relative
    // paths are joined to; the rows show values trimmed and dequoted, absolute and drive paths
    // kept, blank list items dropped, flags taking only 0 or 1, numbers refusing signs, fractions
    // and overflow, and NUL refused for every kind.
    const struct {
        const char* key;
        std::string value;
        const char* folder;
        const char* shown;  // or the error
    } cases[] = {
        {"Stub", " \"dir x/stub.exe\" ", "proj", "path:proj/dir x/stub.exe"},
        {"stub", "/abs/stub.exe", "proj", "path:/abs/stub.exe"},
        {"Output", "d:setup.exe", "proj", "path:d:setup.exe"},
        {"FullSetup", "", "proj", "path:"},
        {"Scripts", "a.ini; ;\"b c.bmp\" ;", "proj", "paths:proj/a.ini;proj/b c.bmp;"},
        {"Languages", "English.txt", "", "paths:English.txt;"},
        {"EngineArgs", "  /S \"x\"  ", "proj", "text:/S \"x\""},
        {"AgentToken", "\"\"T-1\"\"", "", "text:T-1"},
        {"hidesetup", "1", "", "flag:1"},
        {"WebNoLocalCopy", "\"0\"", "", "flag:0"},
        {"WebSetup", "", "", "flag:none"},
        {"webSETUP", "2", "", "WebSetup: 0 or 1, not \"2\""},
        {"CompressAll", "yes", "", "CompressAll: 0 or 1, not \"yes\""},
        {"StubLogBit", "01", "", "StubLogBit: 0 or 1, not \"01\""},
        {"Level", "9", "", "number:9 as 9"},
        {"WebSize", "007", "", "number:7 as 007"},
        {"Threads", "", "", "number:none"},
        {"DiskSize", "-1", "", "DiskSize: a number, not \"-1\""},
        {"Seed", "1.5", "", "Seed: a number, not \"1.5\""},
        {"Seed", "99999999999999999999", "", "Seed: a number, not \"99999999999999999999\""},
        {"Files", std::string("app\0../x", 8), "", "Files: the value may not contain NUL"},
        {"AskBeforeDownload", std::string("1\0" "1", 3), "", "AskBeforeDownload: the value may not contain NUL"},
    };
    for (const auto& c : cases) {
        pack::TProjectSettings settings;
        const pack::TProjectKey* key = pack::FindProjectKey(c.key);
        ASSERT_NE(key, nullptr) << c.key;
        Text error;
        const bool set = pack::SetProjectKey(settings, *key, c.value, c.folder, error);
        // A refused value is compared by its error and an accepted one by Show, so a value that is
        // set when it should be refused, or the reverse, fails the case.
        EXPECT_EQ(set ? Show(settings, *key) : error, c.shown) << c.key << "=" << c.value;
    }
}

TEST(ProjectKeys, ARefusedValueLeavesTheSettingAsItWas) {
    pack::TProjectSettings settings;
    // KeyOf finds the key from the member pointer itself, so this test does not rest on the key's
    // name.
    const pack::TProjectKey& level = pack::KeyOf(&pack::TProjectSettings::level);
    Text error;
    ASSERT_TRUE(pack::SetProjectKey(settings, level, "5", "", error));
    // "five" must be refused without touching level: the setting still shows the "5" written
    // before.
    EXPECT_FALSE(pack::SetProjectKey(settings, level, "five", "", error));
    EXPECT_EQ(Show(settings, level), "number:5 as 5");
}

}  // namespace
