// The stub window in this process: its loop runs with a tick of the test's
// own that looks at the window from inside, as the setup flow will work.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "net/InetHTTP.h"
#include "stub/StubGlob.h"
#include "stub/StubWin.h"
#include "ui/VMsgBox.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Utils.h"

namespace {

// True only for an existing path that is a directory.
bool FolderExists(const Text& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// folder must end with a backslash, because folder + "*" is the search pattern. Any entry other
// than . and .. makes the folder non-empty, and a missing folder counts as empty.
bool FolderIsEmpty(const Text& folder) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
    bool empty = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (lstrcmpA(found.cFileName, ".") != 0 && lstrcmpA(found.cFileName, "..") != 0) empty = false;
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    return empty;
}

// TEMP\SETUP_ + the time word of this program, worked out without the code
// under test.
Text ExpectedWorkFolder() {
    // Reads the executable's last-write time, converts it to local time and then to a DOS date and
    // time pair. Only the 16-bit time word names the folder, written in decimal after SETUP_.
    HANDLE file = CreateFileA(OwnExePath(false).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    FILETIME written{}, local{};
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    FileTimeToLocalFileTime(&written, &local);
    WORD date = 0, time = 0;
    FileTimeToDosDateTime(&local, &date, &time);
    return TempFolder(true) + "SETUP_" + IntText(time);
}

// A context as start-up makes it for this test program.
class TestContext : public StubContext {
public:
    // Built from this process's own command line and executable path.
    TestContext() : StubContext(GetModuleHandleA(nullptr), GetCommandLineA(), OwnExePath(false)) {}
};

// The work folder is made empty once per process (per context), then kept.
TEST(StubWin, WorkFolderIsNamedByTheTimeWordAndStartsEmpty) {
    // A stale file is placed in the folder first. The first WorkFolder call must empty the folder,
    // the second must keep the new file, and RemoveWorkFolder must delete the folder.
    TestContext ctx;
    const Text expected = ExpectedWorkFolder();
    CreateDirectoryA(expected.c_str(), nullptr);
    ASSERT_FALSE(WriteTextToFile(expected + "\\left.over", "old", 0, false).failed());
    EXPECT_EQ(WorkFolder(ctx), expected);
    EXPECT_TRUE(FolderExists(expected));
    EXPECT_TRUE(FolderIsEmpty(expected + "\\"));
    ASSERT_FALSE(WriteTextToFile(expected + "\\kept.bin", "new", 0, false).failed());
    EXPECT_EQ(WorkFolder(ctx), expected);
    EXPECT_FALSE(FolderIsEmpty(expected + "\\"));
    RemoveWorkFolder(ctx);
    EXPECT_FALSE(FolderExists(expected));
}

// Position of a child in its parent's client coordinates, together with its style and visibility.
struct Geometry {
    RECT rect;
    LONG style;
    bool visible;
};

Geometry GeometryOf(HWND child) {
    Geometry g{{}, GetWindowLongA(child, GWL_STYLE), IsWindowVisible(child) != 0};
    GetWindowRect(child, &g.rect);
    // The RECT is mapped as two POINTs from screen coordinates to the parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&g.rect), 2);
    return g;
}

void ExpectPlace(const Geometry& g, int x, int y, int width, int height, const char* what) {
    EXPECT_EQ(g.rect.left, x) << what;
    EXPECT_EQ(g.rect.top, y) << what;
    EXPECT_EQ(g.rect.right - g.rect.left, width) << what;
    EXPECT_EQ(g.rect.bottom - g.rect.top, height) << what;
}

// Filled inside the window's tick and read after WinMain returns. It is global because the tick
// receives only the context, and the -1 defaults show a message that was never sent.
struct Seen {
    Text caption;
    bool windowVisible = true;
    LONG windowStyle = 0;
    RECT windowRect{};
    Geometry status{}, progress{}, activity{};
    int rangeHigh = 0;
    int position = 0;
    std::vector<int> activityPositions;
    int positionAfterSteps = 0;
    int progBarRange = 0;
    LRESULT autoPlayBefore = -1;
    LRESULT autoPlayWhileAsked = -1;
};
Seen g_seen;

// With FALSE, PBM_GETRANGE returns the high limit.
int RangeHigh(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0)); }
int Position(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

void InspectingTick(StubContext& ctx) {
    // The heartbeat is killed first so this inspection runs once. Destroying the window at the end
    // lets WinMain return.
    HWND window = StubWindow(ctx);
    KillTimer(window, kHeartbeat);
    g_seen.caption = WindowTextOf(window);
    g_seen.windowVisible = IsWindowVisible(window) != 0;
    g_seen.windowStyle = GetWindowLongA(window, GWL_STYLE);
    GetWindowRect(window, &g_seen.windowRect);
    g_seen.status = GeometryOf(StatusLine(ctx));
    g_seen.progress = GeometryOf(ProgressBar(ctx));
    g_seen.activity = GeometryOf(ActivityBar(ctx));
    // Range mode with max 70000, position 5 and step 2. The bar then reports 70000 & 0xFFFF = 4464
    // as its high limit and 5 as its position.
    StubProgressProc(ctx, ProgressMode::Range, 0, 70000, 5, 2);
    g_seen.rangeHigh = RangeHigh(ProgressBar(ctx));
    g_seen.position = Position(ProgressBar(ctx));
    // Six Step reports. The activity bar goes from 1 to 5 and wraps to 0. The progress bar
    // advances by the step of 2 each time: 5 + 6 × 2 = 17.
    for (int i = 0; i < 6; ++i) {
        StubProgressProc(ctx, ProgressMode::Step, 0, 0, 0, 0);
        g_seen.activityPositions.push_back(Position(ActivityBar(ctx)));
    }
    g_seen.positionAfterSteps = Position(ProgressBar(ctx));
    const UINT autoPlay = RegisterWindowMessageA("QueryCancelAutoPlay");
    // The message is sent first without refusal, then with refusal asked through ctx.boxStyle.
    // Refusal is switched off again before the window goes.
    g_seen.autoPlayBefore = SendMessageA(window, autoPlay, 0, 0);
    SetAutoPlayCancel(ctx.boxStyle, true);
    g_seen.autoPlayWhileAsked = SendMessageA(window, autoPlay, 0, 0);
    SetAutoPlayCancel(ctx.boxStyle, false);
    EnsureProgBar(ctx).Start(0, 11);
    // EnsureProgBar must return one object across calls; -1 marks two different objects. Its
    // Start(0, 11) sets the progress bar's high limit to 11.
    g_seen.progBarRange = &EnsureProgBar(ctx) == &EnsureProgBar(ctx) ? RangeHigh(ProgressBar(ctx)) : -1;
    DestroyWindow(window);
}

TEST(StubWin, WindowChildrenAndProgressReports) {
    TestContext ctx;
    ctx.window.tick = InspectingTick;
    stubwin::WinMain(ctx);
    // Once WinMain returns, the context no longer holds a window.
    EXPECT_EQ(StubWindow(ctx), nullptr);
    EXPECT_EQ(g_seen.caption, "Vesko Installation Suite");
    EXPECT_FALSE(g_seen.windowVisible);
    // Every bit of the mask must be set in the window style. The window is 492 × 110 and stays
    // hidden.
    EXPECT_EQ(static_cast<DWORD>(g_seen.windowStyle) & 0x02C80000u, 0x02C80000u);
    EXPECT_EQ(g_seen.windowRect.right - g_seen.windowRect.left, 492);
    EXPECT_EQ(g_seen.windowRect.bottom - g_seen.windowRect.top, 110);
    ExpectPlace(g_seen.status, 70, 20, 340, 18, "status line");
    ExpectPlace(g_seen.progress, 70, 38, 392, 13, "progress bar");
    ExpectPlace(g_seen.activity, 416, 20, 46, 13, "activity bar");
    EXPECT_EQ(static_cast<DWORD>(g_seen.status.style), 0x50000000u);
    EXPECT_FALSE(g_seen.activity.visible);
    EXPECT_EQ(g_seen.rangeHigh, 70000 & 0xFFFF);
    EXPECT_EQ(g_seen.position, 5);
    EXPECT_EQ(g_seen.activityPositions, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(g_seen.positionAfterSteps, 17);
    EXPECT_EQ(g_seen.progBarRange, 11);
    EXPECT_EQ(g_seen.autoPlayBefore, 0);       // the default processing
    EXPECT_EQ(g_seen.autoPlayWhileAsked, 1);   // AutoPlay refused
}

// Results of the closing tick, read after WinMain returns.
struct CloseSeen {
    bool afterFirst = false;
    bool abortedAfterFirst = false;
    bool goneAfterSecond = false;
    Text folder;
};
CloseSeen g_close;

void ClosingTick(StubContext& ctx) {
    KillTimer(StubWindow(ctx), kHeartbeat);
    g_close.folder = WorkFolder(ctx);
    // A file in the work folder lets the test check that the folder is removed when the window
    // ends.
    if (WriteTextToFile(g_close.folder + "\\piece.bin", "data", 0, false).failed()) return;
    // The abort flag is cleared so only the first WM_CLOSE can set it.
    ctx.internet.SetAbort(false);
    // The first close keeps the window and aborts the download; the second close destroys it.
    SendMessageA(StubWindow(ctx), WM_CLOSE, 0, 0);
    g_close.afterFirst = StubWindow(ctx) != nullptr;
    g_close.abortedAfterFirst = ctx.internet.Aborted();
    if (StubWindow(ctx) != nullptr) SendMessageA(StubWindow(ctx), WM_CLOSE, 0, 0);
    g_close.goneAfterSecond = StubWindow(ctx) == nullptr;
}

TEST(StubWin, FirstCloseAbortsTheDownloadSecondEndsTheWindow) {
    TestContext ctx;
    ctx.window.tick = ClosingTick;
    stubwin::WinMain(ctx);
    EXPECT_TRUE(g_close.afterFirst);
    EXPECT_TRUE(g_close.abortedAfterFirst);
    EXPECT_TRUE(g_close.goneAfterSecond);
    EXPECT_FALSE(FolderExists(g_close.folder));
    EXPECT_TRUE(ctx.internet.Aborted());
}

TEST(StubWin, StatusTextReadsRightToLeftForHebrewAndArabic) {
    TestContext ctx;
    // The control starts hidden. Each case expects SetStatusText to make it visible and to set or
    // clear right alignment and right-to-left reading by charset.
    win::Window parent(CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 50, nullptr, nullptr, nullptr, nullptr));
    win::Window control(
        CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 100, 20, parent.get(), nullptr, nullptr, nullptr));
    const struct {
        int charset;
        DWORD style, exStyle;
    } cases[] = {
        {177, WS_CHILD | WS_VISIBLE | SS_RIGHT, WS_EX_RTLREADING},
        {178, WS_CHILD | WS_VISIBLE | SS_RIGHT, WS_EX_RTLREADING},
        {0, WS_CHILD | WS_VISIBLE, 0},
    };
    for (const auto& c : cases) {
        SetStatusText(ctx, control.get(), "Extracting Files...", "Tahoma", c.charset, 8);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control.get(), GWL_STYLE)), c.style) << c.charset;
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control.get(), GWL_EXSTYLE)) & WS_EX_RTLREADING, c.exStyle);
        EXPECT_EQ(WindowTextOf(control.get()), "Extracting Files...");
        LOGFONTA font{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control.get(), WM_GETFONT, 0, 0)), sizeof font, &font);
        // A negative lfHeight gives the character height, here the pixels of 8 points.
        EXPECT_EQ(font.lfHeight, -PointsToPixels(8));
        EXPECT_EQ(font.lfCharSet, c.charset);
    }
}

}  // namespace
