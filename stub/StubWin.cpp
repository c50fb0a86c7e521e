// The run-mode dispatch, the stub window with its children, timer, loop and
// progress procedure. The image carries its per-build block here.
#include "stub/StubWin.h"

#include <windows.h>
#include <commctrl.h>

#include <cstddef>

#include "net/InetHTTP.h"
#include "stub/RunMode.h"
#include "stub/StubAU.h"
#include "stub/StubGlob.h"
#include "stub/StubSetup.h"
#include "ui/BoxMarkup.h"
#include "ui/VMsgBox.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Utils.h"
#include "util/VDebug.h"

// The per-build block that the builder fills between its two marks. Nothing
// reads it; the linker keeps it (see the stub's link options).
extern "C" const char StubBuildBlock[80];
extern "C" const char StubBuildBlock[80] =
    "RAMAT*gan"
    "............................................................."
    "KFAR*saba";
static_assert(sizeof(StubBuildBlock) == 79 + 1, "79 characters and the terminating NUL");

namespace {

constexpr UINT kHeartbeatMs = 1000;
constexpr int kWidth = 492;
constexpr int kHeight = 110;
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;  // 0x02C80000
constexpr char kDefaultCaption[] = "Vesko Installation Suite";
constexpr int kActivitySteps = 5;

void HeartbeatTick();

struct StubState {
    win::Window window;
    bool loopExit = false;
    int activityCounter = 0;
    StubTick tick = HeartbeatTick;
};

StubState& State() {
    static StubState state;
    return state;
}

// A setup's first tick runs the setup flow (which stops the timer); an
// agent's every tick runs the agent's.
void HeartbeatTick() {
    if (ThisIs_AutoUpdateProg()) {
        AgentTimerTick();
    } else {
        StartSetup();
    }
}

bool RightToLeft() { return IsRightToLeftCharset(OwnPackage().Charset()); }

HWND CreateChild(HWND parent, const char* windowClass, DWORD style, int x, int y, int width, int height) {
    return CreateWindowExA(0, windowClass, "", style, x, y, width, height, parent, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// Makes the children and registers them, with the window and its progress
// procedure, for the flows.
void CreateChildren(HWND window) {
    const bool rtl = RightToLeft();
    StubWindowParts parts;
    parts.window = window;
    parts.status = CreateChild(window, "Static", WS_CHILD | WS_VISIBLE, rtl ? 122 : 70, 20, 340, 18);
    parts.progress = CreateChild(window, PROGRESS_CLASSA, WS_CHILD | WS_VISIBLE, 70, 38, 392, 13);
    parts.activity = CreateChild(window, PROGRESS_CLASSA, WS_CHILD, rtl ? 70 : 416, 20, 46, 13);
    parts.progressProc = StubProgressProc;
    RegisterStubWindow(parts);
    SetTimer(window, kHeartbeat, kHeartbeatMs, nullptr);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    SendMessageA(parts.status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    KeepStatusFont(parts.status, font);
}

void PaintStubWindow(HWND window) {
    HDC dc = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    win::GdiObject face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    FillRect(dc, &client, static_cast<HBRUSH>(face.get()));
    if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MainIcon")) DrawIcon(dc, 18, 20, icon);
    ReleaseDC(window, dc);
}

LRESULT HandleStubMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            CreateChildren(window);
            break;
        case WM_DESTROY:
            Trace() << "- wm_Destroy -" << trace::endl;
            DestroyMainWindow();
            break;
        case WM_NCDESTROY:
            State().window.release();
            RegisterStubWindow(StubWindowParts());
            break;
        case WM_PAINT:
            PaintStubWindow(window);
            break;
        case WM_CLOSE:
            if (!CloseMainWindow()) return 0;
            break;
        case WM_QUIT:
            Trace() << "- wm_Quit -" << trace::endl;
            DestroyMainWindow();
            break;
        case WM_TIMER:
            if (State().tick != nullptr) State().tick();
            break;
        case wm_ShutDown:
            HandleShutDownMessage(wParam);
            break;
        case wm_LocalMsg:
            HandleClientRegistration(window, wParam, lParam);
            break;
        case wm_AgentMsg:
            return HandleAgentMessage(wParam, lParam);
        default:
            if (message != 0 && message == AutoPlayCancelMessage()) return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK StubWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) State().window.reset(window);
    try {
        return HandleStubMessage(window, message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind into the system's dispatcher.
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

win::WindowClass RegisterStubClass(const Text& className) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = StubWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(windowClass.hInstance, "MainIcon");
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className.c_str();
    return win::WindowClass(windowClass.hInstance, RegisterClassA(&windowClass));
}

void RunLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        // A quit message that a wait inside the dispatch took and dropped
        // still ends the loop.
        if (State().loopExit) break;
    }
}

// The common controls are bound at run time (they are not among the system's
// known libraries). Without them the window has no bars but still works.
void RegisterProgressClass() {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static const auto init = BindProc<InitFn>("comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    if (init != nullptr) init(&controls);
}

}  // namespace

void DoRunStubWin() {
    StubLog("DoRunStubWin() --- Start");
    const Text className = StubClassName();
    const bool wasRunning = X_ExeIsRunning();
    StubLog("X_ExeIsRunning=" + BoolText(wasRunning));
    StubLog("ThisIs_Plain_AutoUpdate_Exe=" + BoolText(ThisIs_Plain_AutoUpdate_Exe()));
    StubLog("ThisIs_X_AutoUpdate_Exe=" + BoolText(ThisIs_X_AutoUpdate_Exe()));
    // A second start of the same setup, or of the same transient copy, ends
    // quietly.
    if (FindWindowA(className.c_str(), nullptr) == nullptr) {
        if (ThisIs_Plain_AutoUpdate_Exe()) {
            CreateAndRun_X_Exe();
        } else if (ThisIs_X_AutoUpdate_Exe()) {
            StubLog("CheckTestMode");
            CheckTestMode(true);
            // The list a restarted agent hands on: the copy applies it itself.
            ApplyTransientSwitch();
            StubLog("WinMain");
            stubwin::WinMain();
            StubLog("DeleteMySelf");
            DeleteMySelf(false);
        } else if (IsCdSetFirstStage()) {
            HandOverToCdCopy();
        } else {
            stubwin::WinMain();
            if (IsCdSetSecondStage()) DeleteMySelf(true);
        }
    }
    if (ThisIs_Plain_AutoUpdate_Exe()) HandleParamOK(wasRunning);
    StubLog("DoRunStubWin() --- End");
}

Text StubClassName() { return StubClassNameFor(ThisIs_AutoUpdateProg(), OwnExePath(false)); }

void SetStubTick(StubTick tick) { State().tick = tick; }

void stubwin::WinMain() {
    const int64_t sleepTicks = GetSwitchInt("/SleepX=", -1);
    if (sleepTicks >= 0) AgentCounters().timerCount = SleepTimerCount(sleepTicks);
    StubState& state = State();
    state.loopExit = false;
    state.activityCounter = 0;
    RegisterProgressClass();
    const Text className = StubClassName();
    win::WindowClass windowClass = RegisterStubClass(className);
    int left = 0;
    int top = 0;
    CentreInWorkArea(kWidth, kHeight, left, top);
    const Text caption = OwnPackage().GetText("s0", kDefaultCaption);
    CreateWindowExA(0, className.c_str(), caption.c_str(), kWindowStyle, left, top, kWidth, kHeight, nullptr,
                    nullptr, GetModuleHandleA(nullptr), nullptr);
    MsgBoxSetFont(OwnPackage().FontName(), OwnPackage().FontSize(), OwnPackage().Charset());
    if (state.window.valid()) {
        ShowWindow(state.window.get(), SW_HIDE);
        RunLoop();
    }
    if (state.window.valid()) KillTimer(state.window.get(), kHeartbeat);
    SetDownloadAbort(true);
    ReleaseWinINet();
    state.window.reset();
    NotifyClient(43, 0);
    // The quit message that ended this loop must not end the next one.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

bool CloseMainWindow() {
    StubLog(".. CloseMainWindow() - Start");
    bool result = DownloadAborted();
    if (!result) SetDownloadAbort(true);
    StubLog(".. CloseMainWindow() - End");
    return result;
}

void DestroyMainWindow() {
    StubLog(".. DestroyMainWindow() - Start");
    SetDownloadAbort(true);
    RemoveWorkFolder();
    PostQuitMessage(0);
    State().loopExit = true;
    StubLog(".. DestroyMainWindow() - End");
}

void StubProgressProc(int mode, int reserved, int max, int position, int step, const Text&) {
    StubState& state = State();
    if (mode == 0) {
        SendMessageA(ProgressBar(), PBM_SETRANGE, static_cast<WPARAM>(reserved), MAKELPARAM(0, max & 0xFFFF));
        SendMessageA(ProgressBar(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
        SendMessageA(ProgressBar(), PBM_SETSTEP, static_cast<WPARAM>(step), 0);
        SendMessageA(ActivityBar(), PBM_SETRANGE, 0, MAKELPARAM(0, kActivitySteps));
        SendMessageA(ActivityBar(), PBM_SETPOS, 0, 0);
        SendMessageA(ActivityBar(), PBM_SETSTEP, 1, 0);
    } else if (mode == 1) {
        SendMessageA(ProgressBar(), PBM_STEPIT, 0, 0);
        if (++state.activityCounter > kActivitySteps) state.activityCounter = 0;
        SendMessageA(ActivityBar(), PBM_SETPOS, static_cast<WPARAM>(state.activityCounter), 0);
    }
}
