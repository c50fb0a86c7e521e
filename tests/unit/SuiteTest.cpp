// The installed suite: where stubpack looks for it from its own place, what
// a project takes from it (the stub for its Bits, the reference engine for
// a setup with files), and the version a stub's resource carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/Suite.h"
#include "tests/unit/PackTestFiles.h"

namespace {

using pack::JoinPath;

// Folds each part onto path with JoinPath, so expected paths carry the same separators that the
// code under test produces.
Text Joined(Text path, const std::vector<Text>& parts) {
    for (const Text& part : parts) path = JoinPath(path, part);
    return path;
}

// Per the cases, the candidates come from the folder above the executable's own: first its
// share/setupstub subfolder, then that folder itself; paths with '\\' and with '/' are both split,
// and a bare name or an empty path gives no candidates.
TEST(SuiteFolders, AreFoundFromTheProgramsOwnPlace) {
    const struct {
        Text exe;
        std::vector<Text> candidates;
    } cases[] = {
        {"/usr/bin/stubpack", {Joined("/usr", {"share", "setupstub"}), "/usr"}},
        {"/opt/moved/bin/stubpack", {Joined("/opt/moved", {"share", "setupstub"}), "/opt/moved"}},
        {"C:\\Suite\\bin\\stubpack.exe", {Joined("C:\\Suite", {"share", "setupstub"}), "C:\\Suite"}},
        {"C:\\Suite\\share\\setupstub\\win32\\stubpack.exe",
         {Joined("C:\\Suite\\share\\setupstub", {"share", "setupstub"}), "C:\\Suite\\share\\setupstub"}},
        {"stubpack", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pack::SuiteFolderCandidates(c.exe), c.candidates) << c.exe;
}

// Writes a suite under usr/share/setupstub with stub.exe and Engine.exe in both win32 and win64,
// each file holding its own name, plus a stubpack under elsewhere/bin with no suite near it.
class SuiteTest : public packtest::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        for (const char* bits : {"win32", "win64"}) {
            for (const char* program : {"stub.exe", "Engine.exe"}) {
                Write(std::string("usr/share/setupstub/") + bits + "/" + program, program);
            }
        }
        Write("elsewhere/bin/stubpack", "");
    }

    Text Installed(int bits, const Text& program) const {
        return pack::SuiteProgram(Joined(Path("usr"), {"share", "setupstub"}), bits, program);
    }
};

// The rows show Bits defaulting to 32, a given Stub or Engine kept as it is, the engine filled
// only when there are Files or Scripts, a bad Bits refused even with a Stub, and a missing suite
// refused only when no Stub was given, with the engine then left empty.
TEST_F(SuiteTest, AProjectTakesTheInstalledStubForItsBitsAndTheEngineForItsFiles) {
    const Text installedExe = Joined(Path("usr"), {"bin", "stubpack"});
    const Text otherExe = Joined(Path("elsewhere"), {"bin", "stubpack"});
    const struct {
        const char* what;
        Text exe;
        std::vector<std::pair<Text, Text>> keys;
        Text stub, engine, error;
    } cases[] = {
        {"files", installedExe, {{"Files", "app"}}, Installed(32, "stub.exe"), Installed(32, "Engine.exe"), ""},
        {"scripts, 64-bit", installedExe, {{"Scripts", "e.ini"}, {"Bits", "64"}}, Installed(64, "stub.exe"),
         Installed(64, "Engine.exe"), ""},
        {"a stub of one's own", installedExe, {{"Stub", "my.exe"}, {"Files", "app"}}, "my.exe",
         Installed(32, "Engine.exe"), ""},
        {"an engine of one's own", installedExe, {{"Engine", "mine.exe"}, {"Files", "app"}},
         Installed(32, "stub.exe"), "mine.exe", ""},
        {"nothing to install: no engine", installedExe, {{"WebSetup", "1"}, {"Bits", "64"}},
         Installed(64, "stub.exe"), "", ""},
        {"bits of no stub", installedExe, {{"Bits", "16"}, {"Stub", "my.exe"}}, "my.exe", "",
         "Bits: 32 or 64, not \"16\""},
        {"no suite, no stub", otherExe, {{"Files", "app"}}, "", "",
         "no Stub given, and no installed stub for Bits=32 (none at \"" +
             pack::SuiteProgram(Joined(Path("elsewhere"), {"share", "setupstub"}), 32, "stub.exe") + "\" or"},
        {"no suite, a stub given", otherExe, {{"Stub", "my.exe"}, {"Files", "app"}}, "my.exe", "", ""},
    };
    for (const auto& c : cases) {
        pack::TProjectSettings settings;
        Text error;
        // Keys are set with an empty folder, so "my.exe" stays as given; every key must be
        // accepted, or the test stops.
        for (const auto& key : c.keys) ASSERT_TRUE(pack::SetProjectKey(settings, *pack::FindProjectKey(key.first), key.second, "", error));
        EXPECT_EQ(pack::ApplySuiteDefaults(settings, c.exe, error), c.error.empty()) << c.what;
        if (!c.error.empty()) {
            // Only the start of the error is compared: the expected text ends at "or", which
            // leaves the remaining places looked at unchecked.
            EXPECT_EQ(error.find(c.error), 0u) << c.what << ": " << error;
            continue;
        }
        EXPECT_EQ(settings.stub.Path(), c.stub) << c.what;
        EXPECT_EQ(settings.engine.Path(), c.engine) << c.what;
    }
}

// A stubpack path inside the suite folder finds that folder even when 64 is passed, while the one
// under elsewhere/bin finds none and gives "".
TEST_F(SuiteTest, AStubpackInTheSuitesOwnFolderFindsIt) {
    const Text suite = Joined(Path("usr"), {"share", "setupstub"});
    EXPECT_EQ(pack::FindSuiteFolder(pack::SuiteProgram(suite, 32, "stubpack.exe"), 64), suite);
    EXPECT_EQ(pack::FindSuiteFolder(Joined(Path("elsewhere"), {"bin", "stubpack"}), 32), "");
}

// A version resource's head: its length fields, the key in UTF-16 and the
// padding, then VS_FIXEDFILEINFO's signature, structure version and file
// version.
std::string VersionResource(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The key in UTF-16LE: each ASCII byte followed by a zero byte, 30 bytes in all.
    std::string key;
    for (char ch : std::string("VS_VERSION_INFO")) key += std::string{ch, '\0'};
    auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    // Six 0x01 bytes fill the length fields and four zeros the padding, so the signature starts at
    // offset 6 + 30 + 4 = 40; each version dword is written low word first, so le16(b) comes
    // before le16(a).
    return std::string(6, '\x01') + key + std::string(4, '\0') + "\xBD\x04\xEF\xFE" + le16(0) + le16(1) + le16(b) +
           le16(a) + le16(d) + le16(c) + std::string(40, '\0');
}

TEST(ImageFileVersion, ReadsTheFixedFileInformationOfTheVersionResource) {
    const std::string image = packtest::StubImage();
    EXPECT_EQ(pack::ImageFileVersion(image + VersionResource(1, 2, 3, 4)), "1.2.3.4");
    EXPECT_EQ(pack::ImageFileVersion(image + VersionResource(10, 0, 65535, 301)), "10.0.65535.301");
    EXPECT_EQ(pack::ImageFileVersion(image), "");
    // The signature far behind the key belongs to something else.
    std::string distant = VersionResource(1, 2, 3, 4);
    // Offset 40 is where the signature begins, so 100 bytes of 'x' push it away from the key and
    // padding.
    distant.insert(40, std::string(100, 'x'));
    EXPECT_EQ(pack::ImageFileVersion(image + distant), "");
    // Cut short within the version.
    EXPECT_EQ(pack::ImageFileVersion(image + VersionResource(1, 2, 3, 4).substr(0, 50)), "");
}

}  // namespace
