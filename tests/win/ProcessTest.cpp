// Tests of the process and window utilities against helper processes (copies
// of this test program, see TestHelper.h) and windows of this process.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/win/TestHelper.h"
#include "util/Handles.h"
#include "util/Process.h"
#include "util/Utils.h"

namespace {

using testing_support::FolderExists;
using testing_support::Helper;
using testing_support::ScratchFolder;

// Limit in ms for waiting on a helper's end after it was asked to stop.
constexpr DWORD kEndMs = 20000;

// Class name of a window, cut to 63 characters; empty for a null or invalid handle.
Text ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// GetShortPathNameA returns the length without the terminator when the path fits, and otherwise
// the needed size or 0. Both of those cases yield an empty text, which the calling test rejects.
Text ShortPath(const Text& path) {
    char buffer[MAX_PATH] = {};
    DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return Text(buffer, length < MAX_PATH ? length : 0);
}

// The process ids in each variant's own order, told without the code under test.
std::vector<DWORD> PsapiOrder() {
    // Room for 4096 ids. The call reports the bytes it filled, so the vector is cut to the ids
    // actually written; the list is empty on failure.
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    if (!K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return {};
    ids.resize(bytes / sizeof(DWORD));
    return ids;
}

// Walks a process snapshot in its own order. A failed snapshot makes Process32First fail and
// leaves the list empty.
std::vector<DWORD> SnapshotOrder() {
    std::vector<DWORD> ids;
    win::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry))
        ids.push_back(entry.th32ProcessID);
    return ids;
}

// Of the two ids, the one that comes later in the order.
DWORD LaterOf(const std::vector<DWORD>& order, DWORD a, DWORD b) {
    // Scans from the end, so the first match is the later id. For example, with order {4, 9, 7}, a
    // = 9 and b = 7 give 7. Returns 0 when neither id occurs.
    for (auto id = order.rbegin(); id != order.rend(); ++id) {
        if (*id == a || *id == b) return *id;
    }
    return 0;
}

// A copy of this program in a fresh folder, run as helpers; helpers still
// running are ended and the folder is removed after each test.
class ProcessTest : public ::testing::Test {
protected:
    // Copies the test program to program_; a failed copy ends the test before any helper starts.
    void SetUp() override { ASSERT_TRUE(testing_support::CopyTestProgram(program_)); }
    // Helpers are released first, which ends those still running, so their executable is no longer
    // in use when the folder tree is removed.
    void TearDown() override {
        helpers_.clear();
        testing_support::RemoveFolderTree(folder_.path());
        EXPECT_FALSE(FolderExists(folder_.path())) << folder_.path();
    }
    // Helpers are held through unique_ptr, so the returned reference stays valid when later Start
    // calls grow the vector.
    Helper& Start(const char* mode) {
        helpers_.push_back(std::make_unique<Helper>(program_, mode));
        return *helpers_.back();
    }

    // Declared before program_, which is built from it, because members are initialised in
    // declaration order.
    ScratchFolder folder_{"process"};
    const Text program_ = folder_ / "process helper.exe";
    std::vector<std::unique_ptr<Helper>> helpers_;
};

// A window of this process, of a class of the tests' own.
win::Window MakeWindow(const char* title, DWORD style, HWND owner) {
    // The class is registered once per process, on the first call; later calls reuse it.
    static win::WindowClass registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "ProcessTestWindow";
        return win::WindowClass(windowClass.hInstance, RegisterClassA(&windowClass));
    }();
    // Without WS_VISIBLE in the style, the window stays hidden.
    return win::Window(CreateWindowExA(0, "ProcessTestWindow", title, style, 0, 0, 100, 80, owner, nullptr,
                                       GetModuleHandleA(nullptr), nullptr));
}

// Timer callbacks get no user data, so these globals pass the target. Each callback clears its own
// global, so a later tick does nothing.
Helper* g_helperToEnd = nullptr;
HWND g_windowToDestroy = nullptr;

// Ends the helper with exit code 9, which the waiting test checks.
void CALLBACK EndHelperOnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_helperToEnd != nullptr) g_helperToEnd->End(9);
    g_helperToEnd = nullptr;
}

void CALLBACK DestroyWindowOnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_windowToDestroy != nullptr) DestroyWindow(g_windowToDestroy);
    g_windowToDestroy = nullptr;
}

}  // namespace

// --- finding a process ------------------------------------------------------------

TEST_F(ProcessTest, FindsAStartedProcessByItsPathNameOrShortForm) {
    // With fullPathOnly, the full path, its upper-case form, the path padded with blanks and its
    // short form all find the helper. The bare file name finds it only without fullPathOnly.
    // Another name or an empty text finds nothing.
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    const Text shortForm = ShortPath(program_);
    ASSERT_FALSE(shortForm.empty());
    const struct {
        Text path;
        bool fullPathOnly;
        bool found;
    } cases[] = {
        {program_, true, true},
        {UpperText(program_), true, true},
        {"  " + program_ + "  ", true, true},
        {shortForm, true, true},
        {"process helper.exe", false, true},
        {"PROCESS HELPER.EXE", false, true},
        {"process helper.exe", true, false},
        {folder_ / "other.exe", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindProgramProcess(c.path, c.fullPathOnly, ProcessApi::Psapi), c.found ? helper.id() : 0)
            << "[" << c.path << "] " << c.fullPathOnly;
    }
}

TEST_F(ProcessTest, ImagePathOfAProcessIsItsFullPath) {
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    // Compared without regard to case through SameText; id 0 gives an empty path.
    EXPECT_TRUE(SameText(ProcessImagePath(helper.id()), program_)) << ProcessImagePath(helper.id());
    EXPECT_TRUE(SameText(ProcessImagePath(GetCurrentProcessId()), OwnExePath(false)));
    EXPECT_EQ(ProcessImagePath(0), "");
}

TEST_F(ProcessTest, SnapshotVariantFindsAStartedProcessByItsName) {
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    // The NT family's snapshot names the executable without its folder, so
    // its name is all the path there is.
    for (bool fullPathOnly : {false, true}) {
        EXPECT_EQ(FindProgramProcess("process helper.exe", fullPathOnly, ProcessApi::ToolHelp), helper.id());
        EXPECT_EQ(FindProgramProcess(" Process Helper.EXE ", fullPathOnly, ProcessApi::ToolHelp), helper.id());
        // The full path never matches a snapshot name, with or without fullPathOnly.
        EXPECT_EQ(FindProgramProcess(program_, fullPathOnly, ProcessApi::ToolHelp), 0u);
        EXPECT_EQ(FindProgramProcess(folder_ / "other.exe", fullPathOnly, ProcessApi::ToolHelp), 0u);
    }
}

// Two copies of one program run. Each variant must return the id that comes later in its own
// enumeration, which LaterOf works out without the code under test.
TEST_F(ProcessTest, OfTwoRunsOfOneProgramTheLaterInThePlatformsOrderIsFound) {
    Helper& first = Start("hidden");
    Helper& second = Start("hidden");
    ASSERT_TRUE(first.ready() && second.ready());
    EXPECT_EQ(FindProgramProcess(program_, true, ProcessApi::Psapi),
              LaterOf(PsapiOrder(), first.id(), second.id()));
    EXPECT_EQ(FindProgramProcess("process helper.exe", false, ProcessApi::ToolHelp),
              LaterOf(SnapshotOrder(), first.id(), second.id()));
}

TEST_F(ProcessTest, ARenamedProgramIsFoundByItsOldPathText) {
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    // The executable is moved while the helper runs; a search by the old path text must still
    // return the helper.
    ASSERT_TRUE(MoveFileA(program_.c_str(), (folder_ / "moved.exe").c_str()));
    EXPECT_EQ(FindProgramProcess(program_, true, ProcessApi::Psapi), helper.id());
}

TEST_F(ProcessTest, IsProgramRunningTakesQuotesAndBlanks) {
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    for (ProcessApi api : {ProcessApi::Psapi, ProcessApi::ToolHelp}) {
        // Both variants accept blanks and quotes around the name.
        EXPECT_TRUE(IsProgramRunning(" \"process helper.exe\" ", api));
    }
    EXPECT_TRUE(IsProgramRunning("  \"" + program_ + "\"", ProcessApi::Psapi));
    std::vector<DWORD> ids = EnumProcessIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
    EXPECT_TRUE(ProcessIdExists(helper.id()));

    // TerminateProgram ends the helper with exit code 0. Once nothing runs, a second call returns
    // false.
    ASSERT_TRUE(TerminateProgram(program_, true));
    DWORD exitCode = 1;
    ASSERT_TRUE(helper.Ended(kEndMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(IsProgramRunning(program_, ProcessApi::Psapi));
    EXPECT_FALSE(ProcessIdExists(helper.id()));
    EXPECT_FALSE(TerminateProgram(program_, true));
}

// --- main windows and messages ----------------------------------------------------

TEST(ProcessWindowTest, AnOwnerOfTwoWindowsOutscoresATitledVisibleWindow) {
    // Four windows of this process: a titled visible one, an untitled hidden owner, and two
    // windows that owner owns. The expected scores are 3, 8, 0 and 0, and the owner must be the
    // best window.
    win::Window plain = MakeWindow("Plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    win::Window owner = MakeWindow("", WS_OVERLAPPED, nullptr);
    win::Window owned1 = MakeWindow("", WS_OVERLAPPED, owner.get());
    win::Window owned2 = MakeWindow("", WS_OVERLAPPED, owner.get());
    TAnalizer analizer(GetCurrentProcessId());
    analizer.CollectWindows();
    analizer.ScoreWindows();
    const struct {
        HWND window;
        uint16_t score;
    } expected[] = {{plain.get(), 3}, {owner.get(), 8}, {owned1.get(), 0}, {owned2.get(), 0}};
    for (const auto& e : expected) {
        bool seen = false;
        // The analyzer may hold other windows of this process, so each expected window is looked
        // up by handle, and seen proves it was collected at all.
        for (uint32_t i = 0; i < analizer.WindowCount(); ++i) {
            if (analizer.WindowAt(i) != e.window) continue;
            seen = true;
            EXPECT_EQ(analizer.ScoreAt(i), e.score) << WindowTextOf(e.window);
        }
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(analizer.BestWindow(), owner.get());
}

// Owner chain is top, then middle, then bottom. TopOwnerWindow follows it to the end, and an
// unowned window yields null.
TEST(ProcessWindowTest, TopOwnerFollowsTheWholeChain) {
    win::Window top = MakeWindow("", WS_OVERLAPPED, nullptr);
    win::Window middle = MakeWindow("", WS_POPUP, top.get());
    win::Window bottom = MakeWindow("", WS_POPUP, middle.get());
    EXPECT_EQ(TopOwnerWindow(bottom.get()), top.get());
    EXPECT_EQ(TopOwnerWindow(middle.get()), top.get());
    EXPECT_EQ(TopOwnerWindow(top.get()), nullptr);
}

TEST_F(ProcessTest, MainWindowOfAProgramIsTheOwner) {
    ASSERT_TRUE(Start("owner").ready());
    // The helper's main window is found by full path, or by bare name without fullPathOnly; the
    // bare name with fullPathOnly finds none.
    EXPECT_EQ(ClassOf(FindMainWindow(program_, true)), "OwnerWindow");
    EXPECT_EQ(ClassOf(FindMainWindow("process helper.exe", false)), "OwnerWindow");
    EXPECT_EQ(FindMainWindow("process helper.exe", true), nullptr);
}

TEST_F(ProcessTest, HiddenUntitledUnownedWindowsMakeNoMainWindow) {
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    // The hidden helper has no main window, so posting fails and the helper keeps running.
    EXPECT_EQ(FindMainWindow(program_, true), nullptr);
    EXPECT_FALSE(PostProcessMessage(program_, true, WM_APP, 1, 2));
    EXPECT_TRUE(helper.Running());
}

TEST_F(ProcessTest, PostedMessageReachesTheMainWindow) {
    Helper& helper = Start("owner");
    ASSERT_TRUE(helper.ready());
    // The helper in owner mode is expected to exit with 42 after receiving WM_APP with 40 and 2.
    EXPECT_TRUE(PostProcessMessage(program_, true, WM_APP, 40, 2));
    DWORD exitCode = 0;
    ASSERT_TRUE(helper.Ended(kEndMs, exitCode));
    EXPECT_EQ(exitCode, 42u);
}

TEST_F(ProcessTest, CloseQuitAndTerminateEndTheProgramEachInItsWay) {
    // The three ways of ending share one signature. The cases differ only by the exit code the
    // helper ends with: kClosedExitCode for close, 15 for quit, 0 for terminate.
    const struct {
        const char* name;
        bool (*ask)(const Text&, bool);
        DWORD exitCode;
    } cases[] = {
        {"close", CloseProgram, testing_support::kClosedExitCode},
        {"quit", QuitProgram, 15},
        {"terminate", TerminateProgram, 0},
    };
    for (const auto& c : cases) {
        Helper& helper = Start("owner");
        ASSERT_TRUE(helper.ready()) << c.name;
        // A bare name is not enough when the full path is asked for.
        EXPECT_FALSE(c.ask("process helper.exe", true)) << c.name;
        EXPECT_TRUE(helper.Running()) << c.name;
        EXPECT_TRUE(c.ask(program_, true)) << c.name;
        DWORD exitCode = 999;
        ASSERT_TRUE(helper.Ended(kEndMs, exitCode)) << c.name;
        EXPECT_EQ(exitCode, c.exitCode) << c.name;
        // With the helper gone, a repeat request finds nothing to act on and returns false.
        EXPECT_FALSE(c.ask(program_, true)) << c.name << " of a program that has ended";
    }
}

// --- waits -------------------------------------------------------------------------------

TEST_F(ProcessTest, WaitForProgramEndServesMessagesUntilTheEnd) {
    // One helper per variant. Each pass waits, with a 30 s limit, for a helper that the 300 ms
    // timer ends.
    for (ProcessApi api : {ProcessApi::Psapi, ProcessApi::ToolHelp}) {
        Helper& helper = Start("hidden");
        ASSERT_TRUE(helper.ready());
        // Only a timer message of this thread ends the helper: the wait must
        // dispatch it.
        g_helperToEnd = &helper;
        UINT_PTR timer = SetTimer(nullptr, 0, 300, EndHelperOnTimer);
        WaitForProgramEnd("\"" + program_ + "\"", 30000, api);
        // The timer is killed after the wait whether or not it fired.
        KillTimer(nullptr, timer);
        DWORD exitCode = 0;
        // A wait of 0 ms, since the helper must already have ended, with code 9.
        EXPECT_TRUE(helper.Ended(0, exitCode));
        EXPECT_EQ(exitCode, 9u);
    }
}

TEST_F(ProcessTest, WaitForProgramEndKeepsItsLimit) {
    Helper& helper = Start("hidden");
    ASSERT_TRUE(helper.ready());
    // The helper is never ended, so the wait must run out its 1000 ms limit and leave the helper
    // running.
    int64_t start = NowMs();
    WaitForProgramEnd(program_, 1000, ProcessApi::Psapi);
    EXPECT_GE(NowMs() - start, 1000);
    EXPECT_TRUE(helper.Running());
}

TEST_F(ProcessTest, WaitForAProgramThatDoesNotRunEnds) {
    // A limit of 0 on a program that is not running; the test passes by returning.
    WaitForProgramEnd(folder_ / "not running.exe", 0, ProcessApi::Psapi);
}

TEST(ProcessWaitTest, WaitWhileWindowExistsServesMessagesUntilTheWindowGoes) {
    // The wait runs once with an empty title and once with the window's own title. Each time a 200
    // ms timer destroys the window, which can only happen if the wait dispatches messages.
    for (const char* title : {"", "Waited"}) {
        win::Window window = MakeWindow("Waited", WS_OVERLAPPED, nullptr);
        g_windowToDestroy = window.get();
        UINT_PTR timer = SetTimer(nullptr, 0, 200, DestroyWindowOnTimer);
        WaitWhileWindowExists("ProcessTestWindow", title);
        KillTimer(nullptr, timer);
        EXPECT_FALSE(IsWindow(window.get())) << title;
        (void)window.release();  // the timer destroyed it
    }
    WaitWhileWindowExists("", "");  // would stand for any window
    // The wait on a class with no windows must return without blocking.
    WaitWhileWindowExists("NoSuchWindowClass", "");
}
