// The agent's Win32 side in this process: its INI files in a fresh agent
// folder, the tick driven by the test's own clock, the agent messages, test
// mode from the registry and the fetch of the information file from a local
// folder. The package is a small one written here.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "package/PackWriter.h"
#include "package/Publication.h"
#include "stub/AgentFetch.h"
#include "stub/StubAU.h"
#include "stub/StubGlob.h"
#include "tests/unit/PackTestFiles.h"
#include "tests/win/TestSigner.h"
#include "util/Crypto.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Scramble.h"
#include "util/Utils.h"

namespace {

// The test-mode values are written under this per-user registry key and removed again by
// TestModeKey.
constexpr char kTestModeKey[] = "Software\\Halvorn\\Vesko\\AutoUpdate";
// One day in seconds. The tests step the fake clock by it to make checks due.
constexpr int64_t kDay = 86400;
constexpr int64_t kT = 3565519509;  // 24 December 2012 14:05:09

// Answers the agent's boxes as they come, by closing them, and keeps their
// texts: a thread timer fires inside each box's own loop.
std::vector<Text> g_boxes;

// Only visible windows of the box class count. The text of their rich-edit child is kept, or an
// empty text if there is none. Returning TRUE lets the enumeration go on to every window.
BOOL CALLBACK CloseIfBox(HWND window, LPARAM) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (Text(name) != "VMsgBox" || !IsWindowVisible(window)) return TRUE;
    HWND text = FindWindowExA(window, nullptr, "RICHEDIT", nullptr);
    g_boxes.push_back(text != nullptr ? WindowTextOf(text) : Text());
    // Posting WM_CLOSE, rather than sending it, leaves the close to the box's own loop once the
    // timer callback has returned.
    PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// A thread timer with no window is dispatched by whatever loop is pumping this thread's messages,
// the box's modal loop included.
void CALLBACK AnswerBoxes(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), CloseIfBox, 0); }

class BoxAnswerer {
public:
    // The timer fires every 100 ms for as long as the object lives. Each new answerer starts with
    // an empty list of texts.
    BoxAnswerer() : timer_(SetTimer(nullptr, 0, 100, AnswerBoxes)) { g_boxes.clear(); }
    ~BoxAnswerer() { KillTimer(nullptr, timer_); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

private:
    UINT_PTR timer_;
};

// This is the clock that AgentTick reads through FakeNow, so the tests choose the time.
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

class Agent : public packtest::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        // Agent.exe is a package of PRODUCT-A with its agent flag set, so the context built from
        // it is an agent.
        WritePackageOf("Agent.exe", "PRODUCT-A", 1);
        StartAgent();
    }

    void TearDown() override {
        // The work folder goes first, while the context that names it still exists.
        RemoveWorkFolder(*ctx_);
        ctx_.reset();
        // A lifetime that ran out posted a quit message to this thread.
        MSG quit;
        // The WM_QUIT messages are drained so that the next test's loops and checks start without
        // one.
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        TestFolder::TearDown();
    }

    // A package of the product whose token carries the value (fresh token
    // material each time, as every build has).
    void WritePackageOf(const Text& name, const Text& tokenValue, uint8_t agent = 0, const Text& agentUrl = Text(),
                        const Text& keyField = Text()) {
        // The package's header record holds the update address, the information file's name, the
        // agent's name, the token, a 0 and an optional key field with its closing '|'.
        MakeFolderTree(Path("updates"));
        pack::TPackPlan plan;
        plan.stubPath = Write("stub.bin", packtest::StubImage());
        plan.outputPath = Path(name);
        // Each call raises the seed, so every package gets different token material for the same
        // value.
        const Text token = EncodeToken(tokenValue, packtest::RandomBytes(16, ++seed_));
        const Text url = agentUrl.empty() ? Path("updates") : agentUrl;
        const Text key = keyField.empty() ? Text() : keyField + "|";
        plan.headerRecords = {"\x02", "|" + url + "|product.info|Agent.exe|" + token + "|0|" + key};
        plan.buildBlock = std::string(pack::kBuildBlockDataSize, 'b');
        plan.autoUpdateProg = agent;
        pack::TPackSummary summary;
        Text error;
        ASSERT_TRUE(pack::WritePackage(plan, summary, error)) << error;
    }
    // The agent's process as start-up makes it from Agent.exe in the test's
    // folder (its folder is the agent folder).
    void StartAgent() {
        // The previous context's work folder is removed before a new context takes over.
        if (ctx_ != nullptr) RemoveWorkFolder(*ctx_);
        const Text image = Path("Agent.exe");
        ctx_ = std::make_unique<StubContext>(GetModuleHandleA(nullptr), "\"" + image + "\"", image);
        ASSERT_TRUE(ctx_->isAgent);
        // The agent's pauses (between steps, after a download) only serve
        // the window here: no test waits for them.
        ctx_->waits.wait = [](DWORD, int64_t) { DispatchMessages(); };
        // Passing true forces a fresh read of test mode from the registry for the new context.
        CheckTestMode(*ctx_, true);
    }
    // The agent becomes one whose own address is on the web.
    void WriteWebAgent() {
        // The agent's address becomes an http one in place of the local updates folder.
        WritePackageOf("Agent.exe", "PRODUCT-A", 1, "http://127.0.0.1:1/product");
        StartAgent();
    }
    TFetchOutcome Fetch(const Text& name, AUFileKind kind, TFetchedFile* fetched = nullptr) {
        // Every fetch names the local updates folder as its source.
        return DownloadFileAU(*ctx_, Path("updates"), name, kind, fetched);
    }
    TAgentCounters& Counters() { return ctx_->agent.counters; }
    TFlagOverrides& Overrides() { return ctx_->agent.overrides; }
    Text InformText(const Text& tokenValue, const Text& message) {
        // The inform text has the layout "news|token|x|y|message", with fresh token material each
        // time.
        return "news|" + EncodeToken(tokenValue, packtest::RandomBytes(16, ++seed_)) + "|x|y|" + message;
    }

    uint64_t seed_ = 0;
    std::unique_ptr<StubContext> ctx_;

    Text Original() const { return packtest::ReadFile(Path("product.original")); }
    void WriteOriginal(const Text& text) { Write("product.original", "[OriginalSetup]\r\n" + text); }
    void Publish(const Text& newSetup) { Write("updates\\product.info", "[NewSetup]\r\n" + newSetup); }
};

TEST_F(Agent, KeysAreReadAnewFromTheirFiles) {
    EXPECT_EQ(InfoFilePath(*ctx_), Path("product.info"));
    EXPECT_EQ(OriginalFilePath(*ctx_), Path("product.original"));
    // Before any INI file exists, keys read as their defaults.
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::AutoInformW), 360);  // no files: defaults
    EXPECT_EQ(ReadAgentText(*ctx_, agentkey::FontName), "Tahoma");
    EXPECT_EQ(AgentText(*ctx_, "s31", "Downloading INFO File..."), "Downloading INFO File...");

    // 4294967297 reads as 1, the value taken to its low 32 bits. "Stamp=x" reads as 0. An empty
    // s31 falls back to the text given to AgentText.
    Write("product.original",
          "[OriginalSetup]\r\nProbeSecondsInterval=86400\r\nVersionOriginal=4294967297\r\nStamp=x\r\n"
          "[MsgBox]\r\nFontName=\r\nCharSet=177\r\n[AutoUpdate]\r\ns31=\r\ns21=Nothing new\r\n");
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsInterval), kDay);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionOriginal), 1);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::OriginalStamp), 0);
    EXPECT_EQ(ReadAgentText(*ctx_, agentkey::FontName), "Tahoma");  // empty: the default
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::CharSet), 177);
    EXPECT_EQ(AgentText(*ctx_, "s31", "Downloading INFO File..."), "Downloading INFO File...");
    EXPECT_EQ(AgentText(*ctx_, "s21", ""), "Nothing new");

    // Nothing is cached: each read opens the file again.
    WriteOriginal("ProbeSecondsInterval=-1\r\n");  // a change shows at the next read
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsInterval), -1);

    // RestartProcess=1 is true, but BackgroundUpdate=True is not. AutoInform=01 reads as 1.
    Write("product.info", "[NewSetup]\r\nRestartProcess=1\r\nBackgroundUpdate=True\r\n[General]\r\nAutoInform=01\r\n");
    EXPECT_TRUE(ReadAgentFlag(*ctx_, agentkey::RestartProcess));
    EXPECT_FALSE(ReadAgentFlag(*ctx_, agentkey::BackgroundUpdate));
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::AutoInform), 1);
    // These override bytes all read as false even over the file's 1. The 1 set further down turns
    // a flag on.
    for (uint8_t byte : {0, 2, 254}) {
        Overrides().Set(static_cast<int>(OverrideFlag::RestartProcess), byte);
        EXPECT_FALSE(ReadAgentFlag(*ctx_, agentkey::RestartProcess)) << int(byte);
    }
    Overrides().Set(static_cast<int>(OverrideFlag::BackgroundUpdate), 1);
    EXPECT_TRUE(ReadAgentFlag(*ctx_, agentkey::BackgroundUpdate));
    EXPECT_FALSE(AskBeforeCheck(*ctx_));
    Overrides().Set(static_cast<int>(OverrideFlag::AskBeforeCheck), 1);
    EXPECT_TRUE(AskBeforeCheck(*ctx_));
}

TEST_F(Agent, BadFilesReadAsDefaults) {
    const Text binary = packtest::RandomBytes(70000, 7) + "\r\n[OriginalSetup]\r\nVersionOriginal=\x01\x02\r\n";
    // The contents tried are empty, four raw bytes, a binary block followed by a section whose
    // value holds control bytes, and long runs of '[' or '='. Each one yields the defaults.
    for (const Text& content : {Text(), Text("\xFF\xFE\x00\x01", 4), binary, Text(20000, '['), Text(20000, '=')}) {
        Write("product.original", content);
        EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionOriginal), 0);
        EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::FontSize), 8);
        EXPECT_EQ(ReadAgentText(*ctx_, agentkey::ErrorCaption), "Error");
    }
}

TEST_F(Agent, HugeFilesReadAsDefaultsAndTakeNoWrites) {
    // The file is larger than kMaxAgentIniFile, so it is read as defaults even though its keys are
    // at the top.
    const Text huge = "[OriginalSetup]\r\nVersionOriginal=5\r\nProbeSecondsInterval=60\r\n" +
                      Text(kMaxAgentIniFile, ';') + "\r\n";
    Write("product.original", huge);
    const int64_t start = NowMs();
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionOriginal), 0);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsInterval), 0);
    WriteProbeSecondsLast(*ctx_, kT);
    WriteVersionOriginal(*ctx_, 7);
    // The writers leave the file byte for byte as it was, and the whole sequence finishes within a
    // second.
    EXPECT_LT(NowMs() - start, 1000);
    EXPECT_EQ(Original(), huge);
}

TEST_F(Agent, WritersWriteTheirKeysAndCompanions) {
    WriteOriginal("VersionOriginal=3\r\nProgramName=Prod\r\n");
    WriteProbeSecondsInterval(*ctx_, -1);
    WriteReAskSecondsInterval(*ctx_, 3600);
    WriteProbeSecondsLast(*ctx_, kT);
    WriteReAskSecondsLast(*ctx_, kT + 1);
    WriteVersionOriginal(*ctx_, 4);
    WriteOriginalStamp(*ctx_, -9);
    // The time separator comes from TimeSeparator, so the expected text follows it.
    const Text t(1, TimeSeparator());
    // VersionOriginal is changed in place. The new keys are appended in the order they were
    // written, each time key followed by a "__" key holding its date as text.
    const Text expected = "[OriginalSetup]\r\nVersionOriginal=4\r\nProgramName=Prod\r\nProbeSecondsInterval=-1\r\n"
                          "ReAskSecondsInterval=3600\r\nProbeSecondsLast=3565519509\r\n"
                          "__ProbeSecondsLast=24-DEC-2012 14" + t + "05" + t + "09\r\n"
                          "ReAskSecondsLast=3565519510\r\n__ReAskSecondsLast=24-DEC-2012 14" + t + "05" + t + "10\r\n"
                          "Stamp=-9\r\n";
    EXPECT_EQ(Original(), expected);
}

TEST_F(Agent, TickRunsChecksByItsOwnClock) {
    WriteOriginal("ProbeSecondsInterval=86400\r\nProbeSecondsLast=3565519509\r\nVersionOriginal=1\r\nStamp=4\r\n");
    Publish("VersionNew=2\r\nStamp=5\r\n");
    // The next tick counts 1 and considers a check.
    Counters().timerCount = 0;  // the next tick counts 1 and considers a check
    // One hour after the last probe, with a one-day interval, the check is not due, so nothing is
    // fetched.
    g_now = kT + 3600;
    AgentTick(*ctx_, FakeNow);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT);
    EXPECT_FALSE(packtest::fs::exists(Path("product.info")));

    // A full day later the check runs. It fetches the information file, stores the probe time and
    // takes the published Stamp.
    g_now = kT + kDay;
    AgentTick(*ctx_, FakeNow);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT + kDay);
    EXPECT_EQ(packtest::ReadFile(Path("product.info")), packtest::ReadFile(Path("updates\\product.info")));
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ReAskSecondsLast), kT + kDay);  // decided positively
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::OriginalStamp), 5);
    // The tick returns to idle and clears its in-tick mark.
    EXPECT_EQ(Counters().agentState, AgentState::Idle);
    EXPECT_FALSE(Counters().inTick);

    // The same publication again: too early, nothing but the fetch time.
    g_now = kT + 2 * kDay;
    AgentTick(*ctx_, FakeNow);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT + 2 * kDay);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ReAskSecondsLast), kT + kDay);
}

TEST_F(Agent, IntervalZeroChecksOnceAndRequestsStillRun) {
    // With no original file, the probe interval is 0. One check runs at the first tick and none
    // after that, until message 31 asks for one.
    Publish("VersionNew=2\r\n");
    Counters().timerCount = 0;
    g_now = kT;
    AgentTick(*ctx_, FakeNow);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT);
    EXPECT_FALSE(Counters().periodic);
    g_now = kT + kDay;
    AgentTick(*ctx_, FakeNow);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT);
    HandleAgentMessage(*ctx_, 31, 0);
    g_now = kT + kDay + 1;
    AgentTick(*ctx_, FakeNow);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT + kDay + 1);
}

TEST_F(Agent, FetchOnlyTicksAndTheLifetime) {
    Publish("VersionNew=2\r\n");
    // Message 32 asks for a fetch only. The shut-down message with 0 sets the lifetime that the
    // following ticks count down.
    HandleAgentMessage(*ctx_, 32, 0);
    HandleShutDownMessage(*ctx_, 0);
    g_now = kT;
    AgentTick(*ctx_, FakeNow);
    EXPECT_TRUE(packtest::fs::exists(Path("product.info")));
    // A fetch alone leaves the probe time untouched.
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), 0);  // a fetch is no check
    MSG quit;
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // The tick after the fetch posts WM_QUIT and leaves the lifetime at -1.
    AgentTick(*ctx_, FakeNow);
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(Counters().lifetime, -1);
}

TEST_F(Agent, MessagesAnswerAndWrite) {
    WriteOriginal("VersionOriginal=101\r\nProbeSecondsLast=3565519509\r\nReAskSecondsInterval=4294967296\r\n");
    Publish("VersionNew=102\r\n");
    // The fetch copies the published file, so VersionNew answers 102.
    Fetch("product.info", AUFileKind::Info).ok;
    EXPECT_EQ(HandleAgentMessage(*ctx_, 4, 0), 101);
    EXPECT_EQ(HandleAgentMessage(*ctx_, 5, 0), 102);
    EXPECT_EQ(HandleAgentMessage(*ctx_, 7, 0), 0);
    // 4294967296 is 2^32, whose low 32 bits are 0.
    EXPECT_EQ(HandleAgentMessage(*ctx_, 9, 0), 0);  // the low 32 bits
    EXPECT_EQ(static_cast<uint32_t>(HandleAgentMessage(*ctx_, 10, 0)), 3565519509u);
    // Message numbers without a meaning answer 0, whatever their lParam.
    for (WPARAM other : {0, 6, 16, 26, 33, 1125}) EXPECT_EQ(HandleAgentMessage(*ctx_, other, 77), 0) << other;

    HandleAgentMessage(*ctx_, 12, 3600);
    HandleAgentMessage(*ctx_, 13, -5);
    // Today's clock seconds as a 32-bit sender must pass them.
    HandleAgentMessage(*ctx_, 14, static_cast<LPARAM>(static_cast<int32_t>(3565519509u)));
    HandleAgentMessage(*ctx_, 15, 12345);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsInterval), 3600);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ReAskSecondsInterval), -5);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ProbeSecondsLast), kT);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::ReAskSecondsLast), 12345);
    // 12345 seconds is 3 h 25 min 45 s after the day 30-DEC-1899 begins, so the companion text
    // starts with that day and hour 03.
    EXPECT_NE(Original().find("__ReAskSecondsLast=30-DEC-1899 03"), Text::npos);

    HandleAgentMessage(*ctx_, 25, 0x100);
    HandleAgentMessage(*ctx_, 30, 4);
    EXPECT_EQ(Overrides().Get(6), 0);
    EXPECT_EQ(Counters().lifetime, 4);
    const Text before = Original();
    // Unknown message numbers write nothing, so the file stays as it was.
    for (WPARAM other : {0, 6, 16, 26, 33}) HandleAgentMessage(*ctx_, other, 77);
    EXPECT_EQ(Original(), before);  // nothing written but the specified keys
}

TEST_F(Agent, FetchFromALocalFolderFirst) {
    // A local path that is not in the updates folder is tried in its web form, which fails, yet
    // leaves an empty product.info behind.
    const TFetchOutcome absent = Fetch("C:\\x\\product.info", AUFileKind::Info);
    EXPECT_FALSE(absent.ok);
    // Not in the folder: its web form is tried, and fails.
    EXPECT_NE(absent.failure.detail.find("updates/product.info"), Text::npos) << absent.failure.Describe();
    EXPECT_TRUE(packtest::fs::exists(Path("product.info")));  // empty, but there
    EXPECT_EQ(packtest::fs::file_size(Path("product.info")), 0u);

    Publish("VersionNew=3\r\n");
    EXPECT_TRUE(Fetch("product.info", AUFileKind::Info).ok);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionNew), 3);

    // An empty published file fails the fetch and leaves VersionNew reading 0.
    Write("updates\\product.info", "");
    EXPECT_FALSE(Fetch("product.info", AUFileKind::Info).ok);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionNew), 0);
}

TEST_F(Agent, HugeInformationFileIsCopiedOnceInBlocks) {
    // At over 100 MiB, the file is copied whole but is too large to be read as INI, so VersionNew
    // reads 0.
    const Text huge = "[NewSetup]\r\nVersionNew=9\r\n" + packtest::TextBytes(100u << 20, 3);
    Write("updates\\product.info", huge);
    const int64_t start = NowMs();
    EXPECT_TRUE(Fetch("product.info", AUFileKind::Info).ok);
    EXPECT_EQ(packtest::fs::file_size(Path("product.info")), huge.size());
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionNew), 0);  // beyond an INI file's size
    // The bound of 20 s holds only if the copy is done in blocks, not byte by byte.
    EXPECT_LT(NowMs() - start, 20000);
}

TEST_F(Agent, UpdateFilesProveTheirProduct) {
    // Only a complete package carrying this product's token proves its origin. Another product, a
    // half file, an empty file, an HTML page, random bytes and a missing file do not.
    WritePackageOf("updates\\same.exe", "PRODUCT-A");
    WritePackageOf("updates\\other.exe", "PRODUCT-B");
    const Text same = packtest::ReadFile(Path("updates\\same.exe"));
    Write("updates\\truncated.exe", same.substr(0, same.size() / 2));
    Write("updates\\empty.exe", "");
    Write("updates\\page.exe", "<html><head><title>404 Not Found</title></head><body>404</body></html>");
    Write("updates\\random.exe", packtest::RandomBytes(5000, 9));
    const struct {
        const char* file;
        bool proves;
    } cases[] = {{"same.exe", true},   {"other.exe", false}, {"truncated.exe", false}, {"empty.exe", false},
                 {"page.exe", false},  {"random.exe", false}, {"missing.exe", false}};
    for (const auto& c : cases) {
        const Text path = Path(Text("updates\\") + c.file);
        EXPECT_EQ(ProvesOrigin(*ctx_, AUFileKind::Update, platform::File::OpenRead(path), path), c.proves) << c.file;
    }
}

TEST_F(Agent, InformFilesProveTheirProduct) {
    // Flipping a bit of byte 20 in the scrambled text breaks it.
    Text damaged = ScrambleText(InformText("PRODUCT-A", "Hello"), 'K', false);
    damaged[20] = static_cast<char>(damaged[20] ^ 0x20);
    // The message makes the file larger than kMaxInformFile.
    const Text huge = InformText("PRODUCT-A", Text(kMaxInformFile, 'x'));
    const struct {
        Text content;
        bool proves;
    } cases[] = {
        {InformText("PRODUCT-A", "Plain | with bars"), true},
        {ScrambleText(InformText("PRODUCT-A", "{\\rtf1 news}"), 'K', false), true},
        {ScrambleText(InformText("PRODUCT-A", "news"), 'z', true), true},
        {InformText("PRODUCT-B", "news"), false},
        {damaged, false},
        {"news||x|y|no token", false},
        {"", false},
        {huge, false},
    };
    for (const auto& c : cases) {
        Write("news.txt", c.content);
        Text text;
        EXPECT_EQ(ProvesOrigin(*ctx_, AUFileKind::Inform, platform::File::OpenRead(Path("news.txt")), Path("news.txt"), &text),
                  c.proves)
            << c.content.substr(0, 40);
        // On success, text receives the file's bytes as stored, scrambled ones included. On
        // refusal it stays empty.
        EXPECT_EQ(text, c.proves ? c.content : Text());
    }
}

// Update files of every kind from a local folder, as the publication names
// them: the own product's is kept in the fetch folder under its plain name,
// held open so that nobody can change it; anything else is deleted and
// reported; nothing lands in the agent folder, and no file there changes.
TEST_F(Agent, FetchedUpdatesStayInTheFetchFolderUntilProvedAndUsed) {
    WriteOriginal("VersionOriginal=1\r\n");
    Write("Product.dll", "the product's own library");
    Write("Product.dll.config", "its settings");
    const Text original = Original();
    WritePackageOf("updates\\Setup2.exe", "PRODUCT-A");
    WritePackageOf("updates\\Product.dll", "PRODUCT-A");
    WritePackageOf("updates\\other.exe", "PRODUCT-B");
    Write("updates\\page.exe", "<html><head><title>404 Not Found</title></head></html>");
    WritePackageOf("updates\\product.original", "PRODUCT-A");
    WritePackageOf("updates\\product", "PRODUCT-A");
    // The boxes of refused files are answered and their texts kept.
    BoxAnswerer boxes;
    {
        TFetchedFile fetched;
        EXPECT_TRUE(Fetch("Setup2.exe", AUFileKind::Update, &fetched).ok);
        // The proved file is kept in the fetch folder under its plain name, and the agent folder
        // gains no copy.
        EXPECT_EQ(fetched.path, FetchFolder(*ctx_) + "\\Setup2.exe");
        EXPECT_EQ(packtest::ReadFile(fetched.path), packtest::ReadFile(Path("updates\\Setup2.exe")));
        EXPECT_FALSE(packtest::fs::exists(Path("Setup2.exe")));
        // Proved and held: it can be neither replaced nor deleted.
        EXPECT_TRUE(WriteTextToFile(fetched.path, "swapped", 0, false).failed());
        EXPECT_FALSE(DeleteFileA(fetched.path.c_str()));
        EXPECT_FALSE(MoveFileExA(Path("updates\\other.exe").c_str(), fetched.path.c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    EXPECT_TRUE(Fetch("..\\..\\Setup2.exe", AUFileKind::Update).ok);
    // A publication naming a file of the product fetches it beside nothing.
    EXPECT_TRUE(Fetch("Product.dll", AUFileKind::Update).ok);
    EXPECT_TRUE(g_boxes.empty());

    const struct {
        const char* name;
        const char* box;
    } refused[] = {
        {"other.exe", "Bad Secret Token!"},
        {"page.exe", "404"},
        {"product.original", "Bad Secret Token!"},
        {"product", "Bad Secret Token!"},
        {"product.original.", "Bad Secret Token!"},  // names that Windows reads as another
        {"PRODUC~1.ORI", "Bad Secret Token!"},
        {"Agent.exe ", "Bad Secret Token!"},
    };
    // A refusal is no failed download. The outcome is not ok, no failure is set, and exactly one
    // box names the reason.
    for (const auto& c : refused) {
        g_boxes.clear();
        const TFetchOutcome outcome = Fetch(c.name, AUFileKind::Update);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_FALSE(outcome.failure.failed()) << c.name << ": " << outcome.failure.Describe();
        ASSERT_EQ(g_boxes.size(), 1u) << c.name;
        EXPECT_NE(g_boxes[0].find(c.box), Text::npos) << g_boxes[0];
    }
    // Refused files are deleted from the fetch folder.
    EXPECT_FALSE(packtest::fs::exists(FetchFolder(*ctx_) + "\\other.exe"));
    EXPECT_FALSE(packtest::fs::exists(FetchFolder(*ctx_) + "\\page.exe"));
    // Missing from the folder: its web form fails, which is reported only
    // when the publication asks before downloading.
    g_boxes.clear();
    const TFetchOutcome missing = Fetch("missing.exe", AUFileKind::Update);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.failure.failed());
    EXPECT_TRUE(g_boxes.empty());
    // A copy that cannot be written (here a folder holds the name; a full
    // disk alike) is a failed download too, not a file of another product.
    WritePackageOf("updates\\Blocked.exe", "PRODUCT-A");
    {
        const Text blocked = FetchFolder(*ctx_) + "\\Blocked.exe";
        // The file is opened for writing with no sharing, so the copy over it cannot be written.
        win::FileHandle held(CreateFileA(blocked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(held.valid());
        const TFetchOutcome copy = Fetch("Blocked.exe", AUFileKind::Update);
        EXPECT_FALSE(copy.ok);
        // The copy fails as CopyFailed and no box appears, since the file was never judged.
        EXPECT_EQ(copy.failure.code, FailureCode::CopyFailed) << copy.failure.Describe();
        EXPECT_TRUE(g_boxes.empty());
    }
    // The agent folder holds exactly what the test wrote, so no fetch put a file there.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Agent.exe", "Product.dll", "Product.dll.config", "product.original",
                                                 "stub.bin", "updates"}));
    EXPECT_EQ(packtest::ReadFile(Path("Product.dll")), "the product's own library");
    EXPECT_EQ(packtest::ReadFile(Path("Product.dll.config")), "its settings");
    EXPECT_EQ(Original(), original);
}

// A web publication must not send the agent to a folder: a network share
// would receive the user's credentials. Only an agent whose own address is
// a folder takes one (as this test's agent does).
TEST_F(Agent, OnlyAFolderAgentFetchesFromAFolderAPublicationNames) {
    WritePackageOf("updates\\Setup2.exe", "PRODUCT-A");
    BoxAnswerer boxes;
    // The folder agent fetches, and its copy is then removed, so the later absence check cannot be
    // fooled by this one.
    EXPECT_TRUE(Fetch("Setup2.exe", AUFileKind::Update).ok);
    EXPECT_TRUE(DeleteTree(FetchFolder(*ctx_), true));
    WriteWebAgent();
    // The same fetch from an agent with a web address is refused as FolderNotAllowed, and nothing
    // is copied.
    const TFetchOutcome refused = Fetch("Setup2.exe", AUFileKind::Update);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failure.code, FailureCode::FolderNotAllowed);
    EXPECT_NE(refused.failure.detail.find("not used"), Text::npos) << refused.failure.Describe();
    EXPECT_FALSE(packtest::fs::exists(FetchFolder(*ctx_) + "\\Setup2.exe"));
}

// An agent of a product whose setups carry the publisher's key.
class KeyedAgent : public Agent {
protected:
    using TestKey = testing_support::TestKey;

    void SetUp() override {
        Agent::SetUp();
        // Agent.exe is rebuilt with the publisher's key field and the agent is started again from
        // it.
        WritePackageOf("Agent.exe", "PRODUCT-A", 1, Text(), KeyField());
        StartAgent();
    }
    static Text KeyField() { return publication::KeyFieldText(testing_support::PublicKeyOf(TestKey::Publisher)); }
    // The publication's information file and its signature beside it (none
    // when the signature is empty).
    void PublishSigned(const Text& info, const std::string& signature) {
        Write("updates\\product.info", info);
        // Any earlier signature is deleted first, so an empty signature really means that none is
        // published.
        DeleteFileA(Path("updates\\product.info.sig").c_str());
        if (!signature.empty()) Write("updates\\product.info.sig", signature);
    }
    static std::string Sign(const Text& text, TestKey key = TestKey::Publisher) {
        return testing_support::SignText(key, text);
    }
    // "Size...=n" and "SHA256...=hex" of a file of the test's folder.
    Text PinsOf(const char* kind, const Text& name) const {
        const std::string bytes = packtest::ReadFile(Path(name));
        // The pins have the form "SizeOf<kind>File=<bytes>" and "SHA256Of<kind>File=<hex>", built
        // from the file as written in the test folder.
        return "SizeOf" + Text(kind) + "File=" + std::to_string(static_cast<int64_t>(bytes.size())) + "\r\nSHA256Of" + kind +
               "File=" + crypto::DigestHex(crypto::Sha256(bytes).value()) + "\r\n";
    }
};

TEST_F(KeyedAgent, TakesOnlyAnInformationFileSignedByThePublisher) {
    const Text stored = "[NewSetup]\r\nVersionNew=1\r\n";
    const Text info = "[NewSetup]\r\nVersionNew=2\r\n";
    Text changed = info;
    // The text ends in "2\r\n", so size - 3 is the '2' of VersionNew, which becomes '3'.
    changed[changed.size() - 3] = '3';
    const struct {
        const char* what;
        Text served;
        std::string signature;
    } refused[] = {
        {"changed by one byte", changed, Sign(info)},
        {"no signature", info, ""},
        {"a signature file of garbage", info, "not a signature at all"},
        {"a signature by another key", info, Sign(info, TestKey::Stranger)},
        {"a signature of another file", info, Sign(stored)},
    };
    for (const auto& c : refused) {
        // The stored copy is written again before each case, so the check below shows that a
        // refused file leaves it untouched.
        Write("product.info", stored);
        PublishSigned(c.served, c.signature);
        const TFetchOutcome outcome = Fetch("product.info", AUFileKind::Info);
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_EQ(outcome.failure.code, FailureCode::PublicationNotSigned) << c.what << ": " << outcome.failure.Describe();
        EXPECT_EQ(packtest::ReadFile(Path("product.info")), stored) << c.what;  // the stored one stays
    }
    PublishSigned(info, Sign(info));
    EXPECT_TRUE(Fetch("product.info", AUFileKind::Info).ok);
    EXPECT_EQ(packtest::ReadFile(Path("product.info")), info);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionNew), 2);
}

// A key field that is no key is a keyed product whose proof cannot hold.
TEST_F(KeyedAgent, ADamagedKeyRefusesEvenSignedFiles) {
    // Only the first 40 characters of the key field are kept.
    WritePackageOf("Agent.exe", "PRODUCT-A", 1, Text(), KeyField().substr(0, 40));
    StartAgent();
    const Text info = "[NewSetup]\r\nVersionNew=2\r\n";
    PublishSigned(info, Sign(info));
    const TFetchOutcome outcome = Fetch("product.info", AUFileKind::Info);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.failure.detail.find("damaged"), Text::npos) << outcome.failure.Describe();
}

TEST_F(KeyedAgent, UpdateAndInformFilesMustHaveTheirSignedSizeAndHash) {
    WritePackageOf("updates\\Setup2.exe", "PRODUCT-A", 0, Text(), KeyField());
    Write("updates\\news.txt", InformText("PRODUCT-A", "Hello"));
    const Text info = "[NewSetup]\r\nVersionNew=2\r\nNameOfUpdateFile=Setup2.exe\r\n" +
                      PinsOf("Update", "updates\\Setup2.exe") + "[AutoInform]\r\nNameOfInformFile=news.txt\r\n" +
                      PinsOf("Inform", "updates\\news.txt");
    PublishSigned(info, Sign(info));
    // The signed information file has to be fetched first, because it is what carries the pins for
    // the files below.
    ASSERT_TRUE(Fetch("product.info", AUFileKind::Info).ok);
    BoxAnswerer boxes;
    EXPECT_TRUE(Fetch("Setup2.exe", AUFileKind::Update).ok);
    EXPECT_TRUE(Fetch("news.txt", AUFileKind::Inform).ok);
    EXPECT_TRUE(g_boxes.empty());

    // Another build of the same product (its token proves it) and another
    // message of the product: neither is the published file.
    WritePackageOf("updates\\Setup2.exe", "PRODUCT-A", 0, Text(), KeyField());
    Write("updates\\news.txt", InformText("PRODUCT-A", "Hellp"));
    for (const auto& [name, kind] : {std::pair<Text, AUFileKind>{"Setup2.exe", AUFileKind::Update},
                                     std::pair<Text, AUFileKind>{"news.txt", AUFileKind::Inform}}) {
        g_boxes.clear();
        EXPECT_FALSE(Fetch(name, kind).ok) << name;
        // Each refused file is removed from the fetch folder, and exactly one box reports it.
        EXPECT_FALSE(packtest::fs::exists(FetchFolder(*ctx_) + "\\" + name)) << name;
        EXPECT_EQ(g_boxes.size(), 1u) << name;
    }
    // A signed publication that pins nothing proves no file.
    const Text unpinned = "[NewSetup]\r\nVersionNew=3\r\nNameOfUpdateFile=Setup2.exe\r\n";
    // Without size and hash keys, a signed publication proves no update file.
    PublishSigned(unpinned, Sign(unpinned));
    ASSERT_TRUE(Fetch("product.info", AUFileKind::Info).ok);
    EXPECT_FALSE(Fetch("Setup2.exe", AUFileKind::Update).ok);
}

class TestModeKey {
public:
    // The key is created under the current user with full access.
    TestModeKey() { RegCreateKeyExA(HKEY_CURRENT_USER, kTestModeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr); }
    ~TestModeKey() {
        // The three values are deleted first and then the key itself.
        for (const char* name : {"TestMode", "TestModeDate", "TestModeURL"}) RegDeleteValueA(key_, name);
        RegCloseKey(key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestModeKey);
    }
    // REG_SZ data is written with its terminating zero, hence size + 1.
    void Text_(const char* name, const Text& value) {
        RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    void Raw(const char* name, DWORD type, const void* data, DWORD size) {
        RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size);
    }

private:
    HKEY key_ = nullptr;
};

TEST_F(Agent, TestModeIsForTodayOnly) {
    TestModeKey key;
    // Test mode holds when TestModeDate equals today's date as DayMonthYearText writes it.
    const Text today = DayMonthYearText(LocalNow());
    key.Text_("TestMode", "1");
    key.Text_("TestModeDate", today);
    key.Text_("TestModeURL", Path("testfiles"));
    EXPECT_TRUE(CheckTestMode(*ctx_, true));
    EXPECT_EQ(ctx_->agent.testModeFolder, Path("testfiles"));

    Write("testfiles\\product.info", "[NewSetup]\r\nVersionNew=77\r\n");
    Publish("VersionNew=3\r\n");
    // In test mode, the file comes from the test folder (77), not from the updates folder (3).
    EXPECT_TRUE(Fetch("product.info", AUFileKind::Info).ok);
    EXPECT_EQ(ReadAgentInt(*ctx_, agentkey::VersionNew), 77);
    // In test mode a file missing from the test folder is not looked for on the web.
    DeleteFileA(Path("testfiles\\product.info").c_str());
    // The file is missing and is not looked for on the web, so the fetch fails without a failure
    // being set.
    const TFetchOutcome untried = Fetch("product.info", AUFileKind::Info);
    EXPECT_FALSE(untried.ok);
    EXPECT_FALSE(untried.failure.failed()) << untried.failure.Describe();

    key.Text_("TestModeDate", DayMonthYearText(LocalNow() - 1));
    EXPECT_TRUE(CheckTestMode(*ctx_, false));  // within 30 s: the last read stands
    // A forced read sees yesterday's date and turns test mode off.
    EXPECT_FALSE(CheckTestMode(*ctx_, true));
    Text lower = today;
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    key.Text_("TestModeDate", lower);
    // The date check tells case apart, so a lower-case date is refused.
    EXPECT_FALSE(CheckTestMode(*ctx_, true));

    key.Text_("TestModeDate", today);
    const DWORD one = 1;
    // A REG_DWORD of 1 counts like the string "1", while REG_QWORD and REG_BINARY values are
    // refused.
    key.Raw("TestMode", REG_DWORD, &one, sizeof one);
    EXPECT_TRUE(CheckTestMode(*ctx_, true));
    const uint64_t quad = 1;
    key.Raw("TestMode", REG_QWORD, &quad, sizeof quad);
    EXPECT_FALSE(CheckTestMode(*ctx_, true));
    key.Raw("TestMode", REG_BINARY, "\x01", 1);
    EXPECT_FALSE(CheckTestMode(*ctx_, true));
}

}  // namespace
