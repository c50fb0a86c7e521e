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

// A setup's first tick runs the setup flow (which stops the timer); an
// agent's every tick runs the agent's.
void HeartbeatTick(StubContext& ctx) {
    if (ctx.isAgent) {
        AgentTimerTick(ctx);
    } else {
        StartSetup(ctx);
    }
}

bool RightToLeft(const StubContext& ctx) { return IsRightToLeftCharset(ctx.texts.Charset()); }

HWND CreateChild(const StubContext& ctx, HWND parent, const char* windowClass, DWORD style, int x, int y, int width,
                 int height) {
    return CreateWindowExA(0, windowClass, "", style, x, y, width, height, parent, nullptr, ctx.instance, nullptr);
}

// Makes the children and registers them, with the window, for the flows.
void CreateChildren(StubContext& ctx, HWND window) {
    const bool rtl = RightToLeft(ctx);
    StubWindowParts& parts = ctx.window.parts;
    parts.window = window;
    parts.status = CreateChild(ctx, window, "Static", WS_CHILD | WS_VISIBLE, rtl ? 122 : 70, 20, 340, 18);
    parts.progress = CreateChild(ctx, window, PROGRESS_CLASSA, WS_CHILD | WS_VISIBLE, 70, 38, 392, 13);
    parts.activity = CreateChild(ctx, window, PROGRESS_CLASSA, WS_CHILD, rtl ? 70 : 416, 20, 46, 13);
    SetTimer(window, kHeartbeat, kHeartbeatMs, nullptr);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    SendMessageA(parts.status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    KeepStatusFont(ctx, parts.status, font);
}

void PaintStubWindow(const StubContext& ctx, HWND window) {
    win::PaintDC dc(window);
    RECT client;
    GetClientRect(window, &client);
    win::GdiObject face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    FillRect(dc.get(), &client, static_cast<HBRUSH>(face.get()));
    if (HICON icon = LoadIconA(ctx.instance, "MainIcon")) DrawIcon(dc.get(), 18, 20, icon);
}

// The window is gone: it no longer needs destroying, and the flows see no
// window from now on.
void ForgetWindow(StubContext& ctx) {
    static_cast<void>(ctx.window.owner.release());
    ctx.window.parts = StubWindowParts();
}

LRESULT HandleStubMessage(StubContext& ctx, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            CreateChildren(ctx, window);
            break;
        case WM_DESTROY:
            ctx.Trace() << "- wm_Destroy -" << trace::endl;
            DestroyMainWindow(ctx);
            break;
        case WM_NCDESTROY:
            ForgetWindow(ctx);
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            break;
        case WM_PAINT:
            PaintStubWindow(ctx, window);
            return 0;
        case WM_CLOSE:
            if (!CloseMainWindow(ctx)) return 0;
            break;
        case WM_QUIT:
            ctx.Trace() << "- wm_Quit -" << trace::endl;
            DestroyMainWindow(ctx);
            break;
        case WM_TIMER:
            if (ctx.window.tick != nullptr) ctx.window.tick(ctx);
            break;
        case wm_ShutDown:
            HandleShutDownMessage(ctx, wParam);
            break;
        case wm_LocalMsg:
            HandleClientRegistration(ctx, window, wParam, lParam);
            break;
        case wm_AgentMsg:
            return HandleAgentMessage(ctx, wParam, lParam);
        default:
            if (message != 0 && message == ctx.boxStyle.autoPlayMessage) return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

StubContext* ContextOf(HWND window) {
    return reinterpret_cast<StubContext*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The context travels with the window: handed to CreateWindowEx, kept in
// its user data from WM_NCCREATE on.
LRESULT CALLBACK StubWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* ctx = static_cast<StubContext*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctx));
        ctx->window.owner.reset(window);
    }
    StubContext* ctx = ContextOf(window);
    if (ctx == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    return HandleStubMessage(*ctx, window, message, wParam, lParam);
}

win::WindowClass RegisterStubClass(const StubContext& ctx, const Text& className) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = StubWindowProc;
    windowClass.hInstance = ctx.instance;
    windowClass.hIcon = LoadIconA(windowClass.hInstance, "MainIcon");
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className.c_str();
    return win::WindowClass(windowClass.hInstance, RegisterClassA(&windowClass));
}

void RunLoop(const StubContext& ctx) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        // A quit message that a wait inside the dispatch took and dropped
        // still ends the loop.
        if (ctx.window.loopExit) break;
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

void DoRunStubWin(StubContext& ctx) {
    ctx.StubLog("DoRunStubWin() --- Start");
    const Text className = StubClassName(ctx);
    const bool wasRunning = X_ExeIsRunning(ctx);
    ctx.StubLog("X_ExeIsRunning=", BoolText(wasRunning));
    ctx.StubLog("ThisIs_Plain_AutoUpdate_Exe=", BoolText(ThisIs_Plain_AutoUpdate_Exe(ctx)));
    ctx.StubLog("ThisIs_X_AutoUpdate_Exe=", BoolText(ThisIs_X_AutoUpdate_Exe(ctx)));
    // A second start of the same setup, or of the same transient copy, ends
    // quietly.
    if (FindWindowA(className.c_str(), nullptr) == nullptr) {
        if (ThisIs_Plain_AutoUpdate_Exe(ctx)) {
            CreateAndRun_X_Exe(ctx);
        } else if (ThisIs_X_AutoUpdate_Exe(ctx)) {
            ctx.StubLog("CheckTestMode");
            CheckTestMode(ctx, true);
            // The list a restarted agent hands on: the copy applies it itself.
            ApplyTransientSwitch(ctx);
            ctx.StubLog("WinMain");
            stubwin::WinMain(ctx);
            ctx.StubLog("DeleteMySelf");
            DeleteMySelf(ctx.trace, ctx.image, false);
        } else if (IsCdSetFirstStage(ctx)) {
            HandOverToCdCopy(ctx);
        } else {
            stubwin::WinMain(ctx);
            if (IsCdSetSecondStage(ctx)) DeleteMySelf(ctx.trace, ctx.image, true);
        }
    }
    if (ThisIs_Plain_AutoUpdate_Exe(ctx)) HandleParamOK(ctx, wasRunning);
    ctx.StubLog("DoRunStubWin() --- End");
}

Text StubClassName(const StubContext& ctx) { return StubClassNameFor(ctx.isAgent, ctx.image); }

void stubwin::WinMain(StubContext& ctx) {
    const int64_t sleepTicks = GetSwitchInt(ctx, "/SleepX=", -1);
    if (sleepTicks >= 0) ctx.agent.counters.timerCount = SleepTimerCount(sleepTicks);
    TStubWindowState& state = ctx.window;
    state.loopExit = false;
    state.activityCounter = 0;
    if (state.tick == nullptr) state.tick = HeartbeatTick;
    RegisterProgressClass();
    const Text className = StubClassName(ctx);
    win::WindowClass windowClass = RegisterStubClass(ctx, className);
    int left = 0;
    int top = 0;
    CentreInWorkArea(kWidth, kHeight, left, top);
    const Text caption = ctx.texts.GetText("s0", kDefaultCaption);
    CreateWindowExA(0, className.c_str(), caption.c_str(), kWindowStyle, left, top, kWidth, kHeight, nullptr,
                    nullptr, ctx.instance, &ctx);
    ctx.boxStyle.font = TBoxFont{ctx.texts.FontName(), ctx.texts.FontSize(), ctx.texts.Charset()};
    if (state.owner.valid()) {
        ShowWindow(state.owner.get(), SW_HIDE);
        RunLoop(ctx);
    }
    if (state.owner.valid()) KillTimer(state.owner.get(), kHeartbeat);
    ctx.internet.SetAbort(true);
    ctx.internet.Release();
    state.owner.reset();
    NotifyClient(ctx, ClientNote::WindowGone, 0);
    // The quit message that ended this loop must not end the next one.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

bool CloseMainWindow(StubContext& ctx) {
    ctx.StubLog(".. CloseMainWindow() - Start");
    const bool result = ctx.internet.Aborted();
    if (!result) ctx.internet.SetAbort(true);
    ctx.StubLog(".. CloseMainWindow() - End");
    return result;
}

void DestroyMainWindow(StubContext& ctx) {
    ctx.StubLog(".. DestroyMainWindow() - Start");
    ctx.internet.SetAbort(true);
    RemoveWorkFolder(ctx);
    PostQuitMessage(0);
    ctx.window.loopExit = true;
    ctx.StubLog(".. DestroyMainWindow() - End");
}
