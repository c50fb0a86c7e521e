// The message box and the progress object in this process: a thread timer
// plays the user while a box's modal loop runs, so each box is looked at
// and answered without another program.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <vector>

#include "ui/VMsgBox.h"
#include "ui/VProgBar.h"
#include "util/Handles.h"
#include "util/Utils.h"

namespace {

// The boxes' default font, no AutoPlay refused.
const TBoxStyle kStyle;

// Runs the inspection once a box of this thread shows, from the box's own
// modal loop.
class BoxProbe {
public:
    // Registers this probe as the one the static tick reaches, then starts a thread timer every 30
    // ms. With a null window, WM_TIMER goes to this thread's queue, so the tick fires only while a
    // message loop of this thread, such as the box's modal loop, dispatches it. Only one probe may
    // exist at a time, because a second one would take over current_.
    explicit BoxProbe(std::function<void(HWND)> inspect) : inspect_(std::move(inspect)) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 30, Tick);
    }
    // Stops the timer and clears current_, so a tick still queued after the box closed finds no
    // probe and returns.
    ~BoxProbe() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool ran() const { return ran_; }

private:
    // EnumThreadWindows callback. Returning TRUE goes on to the next window. Returning FALSE stops
    // the walk once a visible window of class VMsgBox has been stored through the LPARAM pointer.
    static BOOL CALLBACK FindBox(HWND window, LPARAM found) {
        char name[32] = {};
        GetClassNameA(window, name, sizeof name);
        if (lstrcmpA(name, "VMsgBox") != 0 || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    // Thread-timer callbacks carry no user pointer, hence the static current_. Ticks before the
    // box shows find no window and wait for the next one. ran_ is set before inspect_ runs, so the
    // inspection happens at most once per probe.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
        if (box == nullptr || current_ == nullptr || current_->ran_) return;
        current_->ran_ = true;
        current_->inspect_(box);
    }
    static BoxProbe* current_;
    std::function<void(HWND)> inspect_;
    UINT_PTR timer_ = 0;
    bool ran_ = false;
};
BoxProbe* BoxProbe::current_ = nullptr;

// Walks the box's direct children in Z order and keeps those of class Button, so index 0 is the
// first button in that order; text and other children are skipped.
std::vector<HWND> Buttons(HWND box) {
    std::vector<HWND> buttons;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpA(name, "Button") == 0) buttons.push_back(child);
    }
    return buttons;
}

// First child of class RICHEDIT, or null if the box has none.
HWND TextControl(HWND box) { return FindWindowExA(box, nullptr, "RICHEDIT", nullptr); }

// Work area as the system reports it; it stays all zero if the call fails.
RECT WorkArea() {
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The box lies inside the work area.
void ExpectInsideWorkArea(HWND box, const char* what) {
    RECT rect{};
    GetWindowRect(box, &rect);
    RECT area = WorkArea();
    EXPECT_GE(rect.left, area.left) << what;
    EXPECT_GE(rect.top, area.top) << what;
    EXPECT_LE(rect.right, area.right) << what;
    EXPECT_LE(rect.bottom, area.bottom) << what;
}

// Posted rather than sent, so the box's own loop handles the click after the inspection returns,
// not inside the timer callback.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

TEST(MsgBox, HostileInputStillOpensFitsAndCanBeAnswered) {
    const Text longCaption(3000, 'C');
    // 64 KB in lines, and a paragraph of 8 KB (the emulated control wraps a
    // long paragraph in quadratic time).
    Text longText;
    for (int i = 0; i < 2200; ++i) longText += "line of a <b>long</b> message text<P>";
    // 1600 five-character words make one 8000-character paragraph with no <P> break.
    Text paragraph;
    for (int i = 0; i < 1600; ++i) paragraph += "word ";
    const struct {
        const char* what;
        Text text;
        Text caption;
        Text buttons;
        uint32_t flags;
    } cases[] = {
        {"unbalanced tags", "<b>open <B>twice</b></b></B><P>x<b", "Tags", "", 0x24},
        {"64 KB of text", longText, "Long", "", 0x21},
        {"a long paragraph", paragraph + "<b>end</b>", "Paragraph", "", 0x21},
        {"caption wider than the screen", "short", longCaption, "", 0x21},
        {"missing items", "x", "Items", "|&OK|", 0x24},
        {"no delimiter", "x", "Plain", "OK Cancel", 0x21},
    };
    // Each case expects exactly two buttons and presses the second. The low four bits of flags
    // choose the expected answer: 0x24 & 0xF is 4, giving IDNO, and 0x21 & 0xF is 1, giving
    // IDCANCEL. The two malformed button strings must still yield two buttons.
    for (const auto& c : cases) {
        bool answered = false;
        // A fresh probe for each case; it is destroyed at the end of each pass, so the next case's
        // timer starts clean.
        BoxProbe probe([&](HWND box) {
            ExpectInsideWorkArea(box, c.what);
            std::vector<HWND> buttons = Buttons(box);
            ASSERT_EQ(buttons.size(), 2u) << c.what;
            answered = true;
            Click(buttons[1]);
        });
        // The last argument is 0 here; the timeout tests below pass a time in ms there.
        int result = MsgBoxShow(kStyle, nullptr, c.text, c.caption, c.buttons, c.flags, 0);
        EXPECT_TRUE(answered) << c.what;
        EXPECT_EQ(result, (c.flags & 0xF) == 4 ? IDNO : IDCANCEL) << c.what;
    }
}

// 700 paragraphs of 98 letters each. The expected length, 70,000, is 700 × 100, so each <P> must
// count as two characters in the text control and no letter may be lost.
TEST(MsgBox, LongTextsKeepAllTheirCharacters) {
    Text text;
    for (int i = 0; i < 700; ++i) text += Text(98, 'a') + "<P>";
    LRESULT length = 0;
    BoxProbe probe([&](HWND box) {
        length = SendMessageA(TextControl(box), WM_GETTEXTLENGTH, 0, 0);
        // Closed with WM_CLOSE instead of a button, which makes the call return 0.
        PostMessageA(box, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(MsgBoxShow(kStyle, nullptr, text, "Long", "", 0, 0), 0);  // closed, not answered
    EXPECT_EQ(length, 70000);
}

// A window that is active when the box opens.
class ActiveWindow {
public:
    // Creates a visible top-level Static window held by window_ and makes it this thread's active
    // window before the box opens.
    ActiveWindow() {
        window_.reset(CreateWindowExA(0, "Static", "previous", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
        SetActiveWindow(window_.get());
    }
    HWND get() const { return window_.get(); }

private:
    win::Window window_;
};

// While the box shows, the probe records that Close is greyed in the window menu, that the box is
// topmost with a modal frame, and that the previous window is disabled. After the box returns,
// that window must be enabled and active again.
TEST(MsgBox, OwnerTwoGreysCloseAndThePreviousWindowWaits) {
    ActiveWindow previous;
    ASSERT_EQ(GetActiveWindow(), previous.get());
    UINT closeState = 0;
    LONG exStyle = 0;
    BOOL previousEnabled = TRUE;
    BoxProbe probe([&](HWND box) {
        closeState = GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND);
        exStyle = GetWindowLongA(box, GWL_EXSTYLE);
        previousEnabled = IsWindowEnabled(previous.get());
        // The Close command of the window menu does nothing then.
        Click(Buttons(box)[0]);
    });
    ShowWarningMessage(kStyle, BoxOwner::NoClose, "Insert the disk", "", "", 0, 0);
    EXPECT_TRUE(closeState & MF_GRAYED);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_FALSE(previousEnabled);
    EXPECT_TRUE(IsWindowEnabled(previous.get()));
    EXPECT_EQ(GetActiveWindow(), previous.get());
}

// Flags 0x07 give a box with no buttons. The probe only counts them, so the 200 ms timeout ends
// the box and the call returns 0.
TEST(MsgBox, SetsWithoutButtonsEndOnlyByCloseOrTimeout) {
    size_t buttons = 99;
    BoxProbe probe([&](HWND box) { buttons = Buttons(box).size(); });
    EXPECT_EQ(MsgBoxShow(kStyle, nullptr, "no buttons", "Seven", "", 0x07, 200), 0);
    EXPECT_EQ(buttons, 0u);
}

TEST(MsgBox, TimeoutAnswersTheFirstButtonOfAnyCaption) {
    // No probe here: both boxes end by their 150 ms timeout, which answers with the first button.
    // That gives IDRETRY for 0x05 and true from AskYesNo.
    EXPECT_EQ(MsgBoxShow(kStyle, nullptr, "retry?", "Timeout", "", 0x05, 150), IDRETRY);
    EXPECT_TRUE(AskYesNo(kStyle, BoxOwner::Untitled, "continue?", "", "", 0, 150));
}

TEST(MsgBox, RightToLeftCharsetsRightAlignTheText) {
    // 177 and 178 are expected to be right to left and 0 left to right, as rtl = charset != 0
    // states for these three values.
    for (int charset : {177, 178, 0}) {
        LONG style = 0;
        LONG exStyle = 0;
        BoxProbe probe([&](HWND box) {
            style = GetWindowLongA(TextControl(box), GWL_STYLE);
            exStyle = GetWindowLongA(TextControl(box), GWL_EXSTYLE);
            Click(Buttons(box)[0]);
        });
        AskOkCancel(kStyle, BoxOwner::Untitled, "text", "Charset", "", charset);
        const bool rtl = charset != 0;
        EXPECT_EQ((style & ES_RIGHT) != 0, rtl) << charset;
        EXPECT_EQ((exStyle & WS_EX_RTLREADING) != 0, rtl) << charset;
    }
}

// The style carries the registered message id only while refusal is asked, and 0 otherwise. The
// open box answers that message with 1.
TEST(MsgBox, AutoPlayIsRefusedOnlyWhileAsked) {
    const UINT message = RegisterWindowMessageA("QueryCancelAutoPlay");
    TBoxStyle style;
    EXPECT_EQ(style.autoPlayMessage, 0u);
    SetAutoPlayCancel(style, true);
    EXPECT_EQ(style.autoPlayMessage, message);
    LRESULT answer = 0;
    BoxProbe probe([&](HWND box) {
        answer = SendMessageA(box, message, 0, 0);
        Click(Buttons(box)[0]);
    });
    MsgBoxShow(style, nullptr, "Insert disk 2", "Disk", "", 1, 0);
    EXPECT_EQ(answer, 1);
    SetAutoPlayCancel(style, false);
    EXPECT_EQ(style.autoPlayMessage, 0u);
}

// --- the progress object -------------------------------------------------------

struct ProcCall {
    // Fields follow the order of the progress procedure's parameters. mode is stored as an int so
    // the expected rows can be written as plain numbers.
    int mode, reserved, max, position, step;
    Text text;
    bool operator==(const ProcCall& o) const {
        return mode == o.mode && reserved == o.reserved && max == o.max && position == o.position &&
               step == o.step && text == o.text;
    }
};
// Global because the procedure is a plain function pointer with no context to carry a list.
std::vector<ProcCall> g_calls;

void RecordingProc(ProgressMode mode, int reserved, int max, int position, int step, const Text& text) {
    g_calls.push_back({static_cast<int>(mode), reserved, max, position, step, text});
}

// Start(1, 11) yields a call with max 11, position 1 and step 1, plus event {1, 1, 11}.
// ShowCaption yields only event 5 and no call. Advance passes its text in mode 1, and Finish gives
// the third call. OnEvent is cleared before the scope ends, so the destructor's Finish adds a
// fourth call but no event.
TEST(ProgBar, EachOperationReachesTheProcedureAsTabled) {
    g_calls.clear();
    std::vector<std::vector<int>> events;
    {
        TProgBar bar(RecordingProc);
        bar.OnEvent = [&](TProgBar& sender, int kind, int position, int max, const Text&) {
            EXPECT_EQ(&sender, &bar);
            events.push_back({kind, position, max});
        };
        bar.Start(1, 11);
        bar.ShowCaption("setup.exe");
        bar.Advance("12 KB/s");
        bar.Finish(0, 0);
        bar.OnEvent = nullptr;
    }
    const std::vector<ProcCall> expected = {
        {0, 0, 11, 1, 1, ""}, {1, 0, 0, 0, 0, "12 KB/s"}, {0, 0, 0, 0, 1, ""},
        {0, 0, 0, 0, 1, ""},  // the destructor's Finish
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(events, (std::vector<std::vector<int>>{{1, 1, 11}, {5, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
}

// Downloads report after every block; zero delays must not add sleeps.
TEST(ProgBar, ReportsWithZeroDelaysDoNotSleep) {
    // There is no procedure, so only Advance's own work is timed. Elapsed ms is counter ticks ×
    // 1000 / ticks per second, and 200 reports must stay under 100 ms.
    TProgBar bar(nullptr);
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < 200; ++i) bar.Advance("1/2 Bytes");
    QueryPerformanceCounter(&end);
    EXPECT_LT((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, 100);
}

TEST(ProgBar, WithoutProcedureOrObserverStillDispatchesMessages) {
    // A hidden 1×1 window of this thread that owns the queued messages.
    win::Window window(CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    TProgBar bar(nullptr);
    EXPECT_FALSE(bar.Cancelled);
    // Three WM_NULL messages wait in the queue. Start must dispatch them even with no procedure or
    // OnEvent, so the peek afterwards finds none for the window.
    for (int i = 0; i < 3; ++i) PostMessageA(window.get(), WM_NULL, 0, 0);
    bar.Start(0, 5);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, window.get(), 0, 0, PM_NOREMOVE));
}

}  // namespace
