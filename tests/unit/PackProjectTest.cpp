// The builder's project: INI and command-line keys, the plan they make (file
// order and names, header records, tokens shared between setups, seeded
// output) and the language table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/PackProject.h"
#include "package/PackX.h"
#include "package/Publication.h"
#include "tests/unit/PackTestFiles.h"
#include "text/VSUB.h"
#include "util/Crypto.h"

namespace {

namespace fs = std::filesystem;

std::optional<crypto::TDigest> FileSha256(const platform::File& file, uint64_t n) {
    return crypto::Sha256OfFile(file, n, TBlockPump());
}

class PackProjectTest : public packtest::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        Write("stub.exe", packtest::StubImage());
        Write("Engine.exe", "engine");
        Write("engine.ini", "[Engine]\n");
        Write("app/b.txt", "b");
        Write("app/a.txt", "a");
        Write("English.txt", "; the English texts\ns0 = My Setup\nBtnText=OK|Cancel\n\nCharset=0\n");
    }

    // A project with the usual keys; more may follow.
    pack::TProject Project(const std::vector<std::pair<Text, Text>>& more = {}) {
        pack::TProject project;
        Text error;
        const Text ini =
            "[Setup]\nStub=stub.exe\nOutput=setup.exe\nEngine=Engine.exe\nEngineArgs=/X\n"
            "Scripts=engine.ini\nFiles=app\nLanguages=English.txt\nSeed=7\n";
        EXPECT_TRUE(project.ReadIni(ini, folder_.string(), error)) << error;
        for (const auto& key : more) EXPECT_TRUE(project.Set(key.first, key.second, folder_.string(), error)) << error;
        return project;
    }

    pack::TPackPlan Plan(const pack::TProject& project) {
        pack::TPackPlan plan;
        Text error;
        EXPECT_TRUE(project.MakePlan(plan, FileSha256, error)) << error;
        return plan;
    }

    Text PlanError(const pack::TProject& project) {
        pack::TPackPlan plan;
        Text error;
        EXPECT_FALSE(project.MakePlan(plan, FileSha256, error));
        return error;
    }

    Text Built(const pack::TProject& project, const std::string& name) {
        pack::TPackPlan plan = Plan(project);
        plan.outputPath = Path(name);
        pack::TPackSummary summary;
        Text error;
        EXPECT_TRUE(pack::WritePackage(plan, summary, error)) << error;
        return plan.outputPath;
    }
};

TEST_F(PackProjectTest, FilesComeInPackageOrderWithTheirNames) {
    const pack::TPackPlan plan = Plan(Project());
    std::vector<Text> names;
    for (const pack::TPackSource& file : plan.files) names.push_back(file.name);
    EXPECT_EQ(names, (std::vector<Text>{"Engine.exe*/X", "engine.ini", "00000#a.txt", "00001#b.txt"}));
    EXPECT_EQ(plan.files[2].path, Path("app") + platform::kPathSeparator + "a.txt");
    EXPECT_EQ(plan.stubPath, Path("stub.exe"));
    EXPECT_EQ(plan.headerRecords.size(), 2u);
    EXPECT_EQ(plan.level, 6);
    EXPECT_FALSE(plan.compressAll);
}

TEST_F(PackProjectTest, KeysIgnoreCaseAndTheCommandLineOverridesTheFile) {
    pack::TProject project = Project();
    Text error;
    ASSERT_TRUE(project.Set("level", "9", "", error));
    ASSERT_TRUE(project.Set("OUTPUT", "elsewhere.exe", "", error));
    ASSERT_TRUE(project.Set("compressall", "1", "", error));
    const pack::TPackPlan plan = Plan(project);
    EXPECT_EQ(plan.level, 9);
    EXPECT_TRUE(plan.compressAll);
    EXPECT_EQ(plan.outputPath, "elsewhere.exe");
}

TEST_F(PackProjectTest, UnknownOrMalformedKeysAreRefusedWithTheirLine) {
    const struct {
        std::string ini;
        const char* error;
    } cases[] = {
        {"[Setup]\nStub=a\nColour=blue\n", "line 3: unknown key \"Colour\""},
        {"[Setup]\nStub=a\nstub=b\n", "line 3: the key \"stub\" is set twice"},
        {"[Other]\nStub=a\n", "line 1: unknown section [Other]"},
        {"Stub=a\n", "line 1: keys belong in the [Setup] section"},
        {"[Setup]\nno equals sign\n", "line 2: a line of the form key=value expected"},
        {"[Setup]\nWebSetup=2\n", "line 2: WebSetup: 0 or 1"},
        {"[Setup]\nCompressAll=yes\n", "line 2: CompressAll: 0 or 1"},
        {"[Setup]\nDiskSize=lots\n", "line 2: DiskSize: a number"},
        {std::string("[Setup]\nScripts=a.ini\0../../x\n", 30), "line 2: Scripts: the value may not contain NUL"},
    };
    for (const auto& c : cases) {
        pack::TProject project;
        Text error;
        EXPECT_FALSE(project.ReadIni(c.ini, "", error)) << c.ini;
        EXPECT_EQ(error.find(c.error), 0u) << error;
    }
    pack::TProject project;
    Text error;
    EXPECT_FALSE(project.Set("Colour", "blue", "", error));
}

TEST_F(PackProjectTest, UnsafeOrConflictingInputIsRefused) {
    const struct {
        const char* what;
        std::vector<std::pair<Text, Text>> keys;
        const char* error;
    } cases[] = {
        {"engine arguments with |", {{"EngineArgs", "/a|b"}}, "may not contain \"|\""},
        {"agent address with |", {{"AgentUrl", "http://a|b"}}, "may not contain \"|\""},
        {"agent program in a folder", {{"AgentExe", "..\\x.exe"}}, "AgentExe must be a plain file name"},
        {"agent without a name", {{"MakeAgent", "1"}}, "MakeAgent needs AgentExe"},
        {"web setup without address", {{"WebSetup", "1"}}, "a web setup needs WebUrl"},
        {"script named like another file", {{"Scripts", "engine.ini;sub/engine.ini"}}, "two files are named"},
        {"no stub", {{"Stub", ""}}, "no Stub given"},
        {"output over the stub", {{"Output", "stub.exe"}}, "Output may not be the stub itself"},
        {"a device name", {{"Scripts", "CON"}}, "cannot be packed"},
    };
    Write("sub/engine.ini", "x");
    for (const auto& c : cases) EXPECT_NE(PlanError(Project(c.keys)).find(c.error), Text::npos) << c.what;
}

TEST_F(PackProjectTest, ApplicationFilesOfSubfoldersCarryTheirPathBelowTheFolder) {
    // A subfolder's files come at the subfolder's place in name order, its
    // own subfolders likewise; an empty folder carries nothing.
    Write("app/bin/tool.exe", "t");
    Write("app/bin/plugins/x.dll", "x");
    Write("app/aa.txt", "aa");
    Write("app/c.txt", "c");
    fs::create_directories(Path("app/empty"));
    const pack::TPackPlan plan = Plan(Project());
    std::vector<Text> names;
    for (size_t i = 2; i < plan.files.size(); ++i) names.push_back(plan.files[i].name);
    EXPECT_EQ(names, (std::vector<Text>{"00000#a.txt", "00001#aa.txt", "00002#b.txt", "00003#bin\\plugins\\x.dll",
                                        "00004#bin\\tool.exe", "00005#c.txt"}));
    const char sep = platform::kPathSeparator;
    EXPECT_EQ(plan.files[5].path, Path("app") + sep + "bin" + sep + "plugins" + sep + "x.dll");
}

TEST_F(PackProjectTest, ApplicationFileAndFolderNamesMustBePlain) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "these names cannot be made on Windows";
    // Names that are plain here but not on Windows, of files and of folders;
    // a backslash inside a name is no folder of the tree.
    for (const char* name : {"a|b.txt", "..\\..\\evil.txt", "c:evil.txt", "bin\\tool.exe", "sub|x/a.txt", "CON"}) {
        Write(std::string("app/sub/") + name, "x");
        EXPECT_NE(PlanError(Project()).find("cannot be packed"), Text::npos) << name;
        fs::remove_all(Path("app/sub"));
    }
}

TEST_F(PackProjectTest, ProductRecordCarriesItsFieldsAndATokenThatDecodes) {
    const pack::TPackPlan plan = Plan(Project({{"AgentUrl", "http://agent.example/"},
                                               {"InfoFile", "prod.v2.info"},
                                               {"AgentExe", "ProdAU.exe"},
                                               {"AgentToken", "PRODUCT-7"},
                                               {"HideSetup", "1"}}));
    const Text& product = plan.headerRecords[1];
    EXPECT_EQ(SUB::Item(product, 0, ""), "http://agent.example/");
    EXPECT_EQ(SUB::Item(product, 1, ""), "prod.v2.info");
    EXPECT_EQ(SUB::Item(product, 2, ""), "ProdAU.exe");
    EXPECT_EQ(TryDecodeToken(SUB::Item(product, 3, "")), std::optional<Text>("PRODUCT-7"));
    EXPECT_EQ(SUB::Item(product, 4, ""), "1");
    // Without a value, an agent still gets a token.
    const pack::TPackPlan generated = Plan(Project({{"AgentExe", "ProdAU.exe"}}));
    EXPECT_TRUE(TryDecodeToken(SUB::Item(generated.headerRecords[1], 3, "")));
    EXPECT_EQ(Plan(Project()).headerRecords[1], "|||||0|");
}

// A keyed product: the public key of the PEM named by PublisherKey becomes
// field 5 of ProductInfo; a file that is no such key stops the build.
TEST_F(PackProjectTest, PublisherKeyBecomesTheSixthProductField) {
    crypto::TPoint key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    Write("keys/publisher.pub", crypto::PublicKeyPem(key));
    const pack::TPackPlan plan = Plan(Project({{"PublisherKey", "keys/publisher.pub"}, {"HideSetup", "1"}}));
    const Text& product = plan.headerRecords[1];
    EXPECT_EQ(SUB::Count(product), 6);
    EXPECT_EQ(SUB::Item(product, 4, ""), "1");
    EXPECT_EQ(SUB::Item(product, 5, ""), publication::KeyFieldText(key));
    EXPECT_EQ(SUB::Count(Plan(Project()).headerRecords[1]), 5);  // token only: the five fields of old

    Write("keys/private.key", "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49\n-----END PRIVATE KEY-----\n");
    const struct {
        const char* file;
        const char* error;
    } refused[] = {{"keys/private.key", "is no P-256 \"PUBLIC KEY\" PEM"}, {"keys/missing.pub", "cannot read"}};
    for (const auto& c : refused) {
        const Text error = PlanError(Project({{"PublisherKey", c.file}}));
        EXPECT_NE(error.find(c.error), Text::npos) << c.file << ": " << error;
    }
}

TEST_F(PackProjectTest, SetupsOfAProductShareTheAgentTokenValue) {
    const Text first = Built(Project({{"AgentExe", "ProdAU.exe"}, {"AgentToken", "P1"}, {"Seed", "1"}}), "one.exe");
    const Text second = Built(Project({{"AgentExe", "ProdAU.exe"}, {"AgentToken", "P1"}, {"Seed", "2"}}), "two.exe");
    const TGFileInfo a(first), b(second);
    EXPECT_NE(a.AgentToken(false), b.AgentToken(false));
    EXPECT_EQ(TryDecodeToken(a.AgentToken(false)), std::optional<Text>("P1"));
    EXPECT_EQ(TryDecodeToken(b.AgentToken(false)), std::optional<Text>("P1"));
}

// One project file, two setups: [FullSetup] is built first and [Setup]
// becomes its web setup, sharing one web token.
TEST_F(PackProjectTest, OneProjectFileHoldsAWebSetupAndItsFullSetup) {
    const Text ini =
        "[Setup]\nStub=stub.exe\nOutput=web.exe\nWebUrl=http://127.0.0.1/dl\nAskBeforeDownload=1\nSeed=3\n"
        "Languages=English.txt\n"
        "[FullSetup]\nOutput=full/Product.exe\nEngine=Engine.exe\nFiles=app\n";
    pack::TProjectFile project;
    Text error;
    ASSERT_TRUE(pack::ReadProjectFile(ini, folder_.string(), project, error)) << error;
    ASSERT_TRUE(project.hasFull);
    EXPECT_FALSE(pack::IsGiven(project.setup.settings.engine));  // each section keeps its own keys
    EXPECT_FALSE(pack::IsGiven(project.full.settings.webUrl));
    ASSERT_TRUE(pack::PairWebAndFullSetup(project.setup, project.full, error)) << error;
    EXPECT_EQ(project.full.settings.stub.Path(), project.setup.settings.stub.Path());
    EXPECT_EQ(project.full.settings.seed.value, 3);
    fs::create_directories(Path("full"));
    const Text full = Built(project.full, "full/Product.exe");
    pack::TPackPlan plan = Plan(project.setup);
    EXPECT_TRUE(plan.webSetup);
    const Text web = Built(project.setup, "web.exe");
    const TGFileInfo fullInfo(full), webInfo(web);
    EXPECT_TRUE(SameWebToken(fullInfo, webInfo));
    EXPECT_EQ(webInfo.WebFileName(), "Product.exe");
    EXPECT_EQ(webInfo.WebSize(), std::to_string(fs::file_size(full)));
    EXPECT_FALSE(fullInfo.IsWebSetup());
    EXPECT_EQ(fullInfo.PublisherKey(), "");

    // The same seed draws the same token; a token given on either side wins.
    pack::TProjectFile again;
    ASSERT_TRUE(pack::ReadProjectFile(ini, folder_.string(), again, error));
    ASSERT_TRUE(pack::PairWebAndFullSetup(again.setup, again.full, error));
    EXPECT_EQ(again.full.settings.webToken, project.full.settings.webToken);
    ASSERT_TRUE(pack::ReadProjectFile(ini + "WebToken=T-1\n", folder_.string(), again, error));
    ASSERT_TRUE(pack::PairWebAndFullSetup(again.setup, again.full, error));
    EXPECT_EQ(again.full.settings.webToken, "T-1");

    // The full setup installs the keyed product: it takes the web setup's key.
    Write("publisher.pub", crypto::PublicKeyPem(crypto::TPoint{1, 2, 3}));
    const Text keyed = ini.substr(0, ini.find("[FullSetup]")) + "PublisherKey=publisher.pub\n" +
                       ini.substr(ini.find("[FullSetup]"));
    ASSERT_TRUE(pack::ReadProjectFile(keyed, folder_.string(), again, error)) << error;
    ASSERT_TRUE(pack::PairWebAndFullSetup(again.setup, again.full, error));
    const Text keyedFull = Built(again.full, "full/Product.exe");
    EXPECT_EQ(TGFileInfo(keyedFull).PublisherKey(), publication::KeyFieldText(crypto::TPoint{1, 2, 3}));
}

TEST_F(PackProjectTest, AProjectPairThatCannotWorkIsRefused) {
    const struct {
        const char* ini;
        const char* error;
    } cases[] = {
        {"[Setup]\nOutput=web.exe\n[FullSetup]\nEngine=Engine.exe\n", "[FullSetup] needs an Output of its own"},
        {"[Setup]\nOutput=a.exe\n[FullSetup]\nOutput=a.exe\n", "[FullSetup] needs an Output of its own"},
        {"[Setup]\nOutput=w.exe\nWebToken=A\n[FullSetup]\nOutput=f.exe\nWebToken=B\n", "WebToken of [Setup] differs"},
    };
    for (const auto& c : cases) {
        pack::TProjectFile project;
        Text error;
        ASSERT_TRUE(pack::ReadProjectFile(c.ini, "", project, error)) << error;
        EXPECT_FALSE(pack::PairWebAndFullSetup(project.setup, project.full, error)) << c.ini;
        EXPECT_EQ(error.find(c.error), 0u) << error;
    }
    pack::TProjectFile project;
    Text error;
    EXPECT_FALSE(pack::ReadProjectFile("[Setup]\nLevel=1\n[Setup2]\n", "", project, error));
    EXPECT_EQ(error.find("line 3: unknown section [Setup2]"), 0u) << error;
    EXPECT_FALSE(pack::ReadProjectFile("[FullSetup]\nOutput=a\nOutput=b\n", "", project, error));
    EXPECT_EQ(error.find("line 3: the key \"Output\" is set twice"), 0u) << error;
}

TEST_F(PackProjectTest, AWebSetupTakesTokenNameAndSizeFromItsFullSetup) {
    const Text full = Built(Project({{"WebToken", "W-42"}}), "Full.exe");
    pack::TProject web;
    Text error;
    ASSERT_TRUE(
        web.ReadIni("[Setup]\nStub=stub.exe\nOutput=web.exe\nWebSetup=1\nAskBeforeDownload=1\n"
                    "WebUrl=http://web.example/dir/\nFullSetup=Full.exe\nSeed=9\n",
                    folder_.string(), error))
        << error;
    const Text webSetup = Built(web, "web.exe");
    const TGFileInfo fullInfo(full), webInfo(webSetup);
    EXPECT_TRUE(SameWebToken(fullInfo, webInfo));
    EXPECT_NE(fullInfo.WebToken(false), webInfo.WebToken(false));
    EXPECT_TRUE(webInfo.IsWebSetup());
    EXPECT_TRUE(webInfo.AskBeforeDownload());
    EXPECT_EQ(webInfo.trailer.HeaderCount, 3);
    EXPECT_EQ(webInfo.WebUrl(), "http://web.example/dir/");
    EXPECT_EQ(webInfo.WebFileName(), "Full.exe");
    EXPECT_EQ(webInfo.WebSize(), std::to_string(fs::file_size(full)));
    EXPECT_FALSE(webInfo.WebNoLocalCopy());
    // The pin: the full setup's SHA-256, as the sixth field.
    EXPECT_EQ(webInfo.WebSha256(), crypto::DigestHex(*crypto::Sha256(packtest::ReadFile(full))));
    EXPECT_EQ(SUB::Count(webInfo.WebInfo), 6);
    // The digest is taken through the handle the token was read from; one
    // that cannot be had stops the build.
    pack::TPackPlan plan;
    const pack::TFileDigest failing = [](const platform::File&, uint64_t) { return std::nullopt; };
    EXPECT_FALSE(web.MakePlan(plan, failing, error));
    EXPECT_NE(error.find("cannot compute the SHA-256 of the full setup"), Text::npos) << error;

    ASSERT_TRUE(web.Set("WebFileName", "..\\Full.exe", "", error));
    EXPECT_NE(PlanError(web).find("WebFileName must be a plain file name"), Text::npos);
    ASSERT_TRUE(web.Set("WebFileName", "", "", error));
    ASSERT_TRUE(web.Set("WebToken", "OTHER", "", error));
    EXPECT_NE(PlanError(web).find("WebToken differs"), Text::npos);
    ASSERT_TRUE(web.Set("WebToken", "", "", error));
    ASSERT_TRUE(web.Set("FullSetup", "stub.exe", folder_.string(), error));
    EXPECT_NE(PlanError(web).find("carries no web token"), Text::npos);
}

// Any key of the web record asks for it, even a flag set to 0; keys of the
// other parts of the setup do not.
TEST_F(PackProjectTest, AnyWebKeyGivesTheSetupAWebRecord) {
    Built(Project({{"WebToken", "W-1"}}), "Full.exe");
    const std::pair<Text, Text> webKeys[] = {{"WebUrl", "http://h/"}, {"WebFileName", "f.exe"},
                                             {"WebNoLocalCopy", "0"},     {"WebToken", "T"},
                                             {"WebSize", "5"},            {"FullSetup", "Full.exe"}};
    for (const auto& key : webKeys) {
        const pack::TPackPlan plan = Plan(Project({key}));
        ASSERT_EQ(plan.headerRecords.size(), 3u) << key.first;
        EXPECT_TRUE(TryDecodeToken(SUB::Item(plan.headerRecords[2], 3, ""))) << key.first;
        // Only a full setup gives the pin; without one the record keeps five fields.
        EXPECT_EQ(SUB::Count(plan.headerRecords[2]), key.first == Text("FullSetup") ? 6 : 5) << key.first;
    }
    for (const char* key : {"WebSetup", "AskBeforeDownload", "HideSetup"}) {
        EXPECT_EQ(Plan(Project({{key, "0"}})).headerRecords.size(), 2u) << key;
    }
}

TEST_F(PackProjectTest, EachTrailerKeySetsItsOwnFlag) {
    using Keys = std::vector<std::pair<Text, Text>>;
    const Keys web = {{"WebSetup", "1"}, {"WebUrl", "http://h/"}, {"WebFileName", "f.exe"}, {"WebSize", "1"}};
    const struct {
        Keys keys;
        int packFlags;
        std::vector<int> bytes;  // WebSetup, AskBeforeDownload, MakeAgent, AutoUpdateProg
    } cases[] = {
        {{}, 0, {0, 0, 0, 0}},
        {{{"InformTempDrive", "1"}}, pack::kInformTempDrive, {0, 0, 0, 0}},
        {{{"IsCdSet", "1"}}, pack::kIsCdSet, {0, 0, 0, 0}},
        {{{"ShowActivityBar", "1"}}, pack::kShowActivityBar, {0, 0, 0, 0}},
        {{{"StubLogBit", "1"}, {"IsCdSet", "0"}}, pack::kStubLogBit, {0, 0, 0, 0}},
        {web, 0, {1, 0, 0, 0}},
        {{{"AskBeforeDownload", "1"}}, 0, {0, 1, 0, 0}},
        {{{"MakeAgent", "1"}, {"AgentExe", "ProdAU.exe"}}, 0, {0, 0, 1, 0}},
        {{{"AutoUpdateProg", "1"}}, 0, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const pack::TPackPlan plan = Plan(Project(c.keys));
        EXPECT_EQ(plan.packFlags, c.packFlags) << (c.keys.empty() ? "none" : c.keys[0].first);
        EXPECT_EQ((std::vector<int>{plan.webSetup, plan.askBeforeDownload, plan.makeAgent, plan.autoUpdateProg}),
                  c.bytes)
            << (c.keys.empty() ? "none" : c.keys[0].first);
    }
}

TEST_F(PackProjectTest, ASeedFixesEveryByteAndAnotherSeedChangesTheTokens) {
    const Text a = Built(Project({{"AgentExe", "ProdAU.exe"}}), "a.exe");
    const Text b = Built(Project({{"AgentExe", "ProdAU.exe"}}), "b.exe");
    const Text c = Built(Project({{"AgentExe", "ProdAU.exe"}, {"Seed", "8"}}), "c.exe");
    EXPECT_TRUE(packtest::ReadFile(a) == packtest::ReadFile(b));
    EXPECT_NE(TGFileInfo(a).AgentToken(false), TGFileInfo(c).AgentToken(false));
    EXPECT_EQ(pack::BuildBlockText(std::string(16, '\x01')), "01010101010101010101010101010101" + std::string(29, '.'));
}

TEST(PackLanguages, EntriesReadBackByKeyAndPickAFreeDelimiter) {
    Text english, german, table, error;
    ASSERT_TRUE(pack::LanguageEntry("English", "s0=Setup\nBtnText = OK|Cancel\ns8=Insert <B>DISK #<DISK_NUM></B>\n",
                                    english, error))
        << error;
    EXPECT_EQ(english.front(), '*');  // the texts hold "|"
    EXPECT_EQ(SUB::Item(english, 0, ""), "English");
    EXPECT_EQ(SUB::Value(english, "BtnText", "", ""), "OK|Cancel");
    EXPECT_EQ(SUB::Value(english, "s8", "", ""), "Insert <B>DISK #<DISK_NUM></B>");
    ASSERT_TRUE(pack::LanguageEntry("GERMAN", "s0=Installation\n", german, error));
    ASSERT_TRUE(pack::LanguageTable({english, german}, table, error));
    EXPECT_EQ(SUB::Count(table), 2);
    EXPECT_EQ(SUB::Item(table, 1, ""), german);
    EXPECT_EQ(SUB::Item(table, 0, ""), english);

    ASSERT_TRUE(pack::LanguageTable({}, table, error));
    EXPECT_EQ(table, "\x02");
    EXPECT_FALSE(pack::LanguageEntry("English", "s0=x\ns9=not read\n", english, error));
    EXPECT_EQ(error, "line 2: unknown language key \"s9\"");
    EXPECT_FALSE(pack::LanguageEntry("English", "s0=| * ^ ! ~ @ # $ & \xFF\n", english, error));
}

}  // namespace
