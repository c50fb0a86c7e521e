// The rich message box: a RichEdit 1.0 text control, a painted band with the
// icon, up to three buttons, a keyboard handler and a modal loop. The state of
// an open box lives in its window's user data, so a box opened from inside
// another box's loop does not disturb the outer one.
#include "ui/VMsgBox.h"

#include <richedit.h>

#include <vector>

#include "ui/BoxLayout.h"
#include "ui/BoxMarkup.h"
#include "util/Handles.h"
#include "util/Utils.h"

namespace {

constexpr char kClassName[] = "VMsgBox";
// Part of a text that, on a developer machine, moves the box by kDeveloperShift.
constexpr char kDeveloperText[] = "Do you want to store the new Entry in";
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr int kTextControlId = 100;
// Buttons get the ids 101, 102 and 103, left to right.
constexpr int kFirstButtonId = 101;
constexpr int kDeveloperShift = 150;
constexpr COLORREF kBandColour = RGB(0, 78, 152);
constexpr DWORD kBoxExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;  // 0x9
constexpr DWORD kBoxStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;   // 0x10C80000
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_WANTRETURN;  // 0x50001804

// The state of one open box. It lives on MsgBoxShow's stack and is reached from the window through
// GWLP_USERDATA, so nested boxes each have their own.
struct Box {
    explicit Box(const TBoxStyle& style) : style(style) {}
    // This is a reference, so the style must outlive the box; MsgBoxShow's parameter does.
    const TBoxStyle& style;
    // Stays 0 when the box closes without a button, for example by the Close command or a failed
    // GetMessage.
    int result = 0;
    // Milliseconds until the first button is chosen; 0 or less means no timer.
    int timeout = 0;
    // Set by LayOutBox from the flags; 0 means the program's own icon.
    int iconId = 0;
    std::vector<HWND> buttons;  // left to right, at most three
    BoxSize requested{0, 0};    // the text control's last resize request
    // The window that was active when the box opened. It is disabled while the box is up and
    // re-enabled and reactivated on WM_CLOSE.
    HWND previous = nullptr;
    win::GdiObject font;
    HWND window = nullptr;
    HWND text = nullptr;
    // Set on WM_DESTROY; it ends RunModalLoop.
    bool done = false;
    // Destroys the window should the box end before the window does;
    // declared last, so that the window goes before its font.
    win::Window owner;
};

// Gives null for messages that arrive before WM_NCCREATE has stored the pointer.
Box* BoxOf(HWND window) { return reinterpret_cast<Box*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

int IconIdOf(uint32_t flags) {
    switch (flags & boxflags::kIconMask) {
        // These are the standard IDI_ resource ids, loaded from the system by BoxIcon.
        case 0x10: return 32513;  // IDI_HAND
        case 0x20: return 32514;  // IDI_QUESTION
        case 0x30: return 32515;  // IDI_EXCLAMATION
        case 0x40: return 32516;  // IDI_ASTERISK
        default: return 0;        // the program's own icon
    }
}

HICON BoxIcon(int iconId) {
    // The program's own icon resource is named "MainIcon".
    if (iconId == 0) return LoadIconA(GetModuleHandleA(nullptr), "MainIcon");
    return LoadIconA(nullptr, MAKEINTRESOURCEA(iconId));
}

// The box closes by a posted WM_CLOSE rather than a direct destroy, so HandleBoxMessage can
// re-enable the previous window and kill the timer before DefWindowProc destroys it.
void CloseBox(Box& box) { PostMessageA(box.window, WM_CLOSE, 0, 0); }

// CreateButtons stores each button's result in its user data.
int ResultOf(HWND button) { return button ? static_cast<int>(GetWindowLongPtrA(button, GWLP_USERDATA)) : 0; }

void Choose(Box& box, int index) {
    // The index must be below buttons.size(). HandleKey passes only indexes found over the
    // captions of these same buttons.
    box.result = ResultOf(box.buttons[index]);
    CloseBox(box);
}

// --- painting ----------------------------------------------------------------

void FillBand(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    RECT rect{left, top, right, bottom};
    FillRect(dc, &rect, brush);
}

// Draws the whole client area. Below the text it draws a dark line at ch - 37, a white line at ch
// - 36, and the button face from ch - 35 down. The blue band runs 54 pixels wide down to the dark
// line, with the icon at (11, 20).
void Paint(const Box& box, HWND window) {
    win::PaintDC paint(window);
    const HDC dc = paint.get();
    RECT client;
    GetClientRect(window, &client);
    const int cw = client.right;
    const int ch = client.bottom;
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    FillBand(dc, 0, ch - 37, cw, ch - 36, GetSysColorBrush(COLOR_3DDKSHADOW));
    FillBand(dc, 0, ch - 36, cw, ch - 35, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillBand(dc, 0, ch - 35, cw, ch, GetSysColorBrush(COLOR_BTNFACE));
    // The band brush is deleted when Paint returns; icons from LoadIcon are shared and not
    // destroyed.
    win::GdiObject band(CreateSolidBrush(kBandColour));
    FillBand(dc, 0, 0, kIconBand, ch - 37, static_cast<HBRUSH>(band.get()));
    if (HICON icon = BoxIcon(box.iconId)) DrawIcon(dc, 11, 20, icon);
}

// --- buttons and keys ----------------------------------------------------------

int FocusedIndex(const Box& box) {
    // Gives -1 when the focus is on no button, for example on the text control.
    HWND focus = GetFocus();
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        if (box.buttons[i] == focus) return static_cast<int>(i);
    }
    return -1;
}

void FocusButton(Box& box, int index) {
    if (box.buttons.empty()) return;
    // From no focus (-1), Tab goes to button 0, and Left (-2 with three buttons) goes to button 1.
    int chosen = FocusedButtonNumber(index, static_cast<int>(box.buttons.size()));
    SetFocus(box.buttons[chosen]);
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        // Only the focused button gets the default-button look; all the others are reset to plain.
        LONG look = static_cast<int>(i) == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        SendMessageA(box.buttons[i], BM_SETSTYLE, look, TRUE);
    }
}

std::vector<Text> Captions(const Box& box) {
    std::vector<Text> captions;
    // Captions are read back from the buttons, so they still contain their "&".
    for (HWND button : box.buttons) captions.push_back(WindowTextOf(button));
    return captions;
}

// True when the message chose a button (it is then consumed).
bool HandleKey(Box& box, const MSG& message) {
    int chosen = -1;
    if (message.message == WM_SYSCHAR) {
        // Alt plus a letter picks the button whose second caption character matches.
        chosen = AltKeyButton(Captions(box), static_cast<char>(message.wParam));
    } else if (message.message == WM_KEYDOWN) {
        switch (message.wParam) {
            case VK_LEFT:
            // Arrow and Tab keys only move the focus. They return false, so the key is still
            // dispatched.
            case VK_UP: FocusButton(box, FocusedIndex(box) - 1); return false;
            case VK_TAB:
            case VK_RIGHT:
            case VK_DOWN: FocusButton(box, FocusedIndex(box) + 1); return false;
            // Enter chooses the focused button, or nothing when no button has the focus.
            case VK_RETURN: chosen = FocusedIndex(box); break;
            default:
                // A plain letter key chooses the button whose accelerator matches it.
                if (char letter = KeyLetter(static_cast<unsigned>(message.wParam)))
                    chosen = LetterKeyButton(Captions(box), letter);
        }
    }
    if (chosen < 0) return false;
    Choose(box, chosen);
    return true;
}

void CreateButtons(Box& box, const Text& buttonList, uint32_t flags) {
    RECT client;
    GetClientRect(box.window, &client);
    const std::vector<BoxButton> set = ButtonSet(flags);
    const int count = static_cast<int>(set.size());
    for (int i = 0; i < count; ++i) {
        // The box window has already been moved to its final size, so the client area is the real
        // one.
        BoxPlace place = ButtonPlace({client.right, client.bottom}, i, count);
        HWND button = CreateWindowExA(0, "Button", ButtonCaption(buttonList, set[i].word).c_str(),
                                      WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, place.x, place.y, place.width,
                                      place.height, box.window, reinterpret_cast<HMENU>(kFirstButtonId + i),
                                      GetModuleHandleA(nullptr), nullptr);
        // A button that fails to be created is skipped. The ones after it keep their ids,
        // kFirstButtonId + i.
        if (button == nullptr) continue;
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(box.font.get()), FALSE);
        SetWindowLongPtrA(button, GWLP_USERDATA, set[i].result);
        box.buttons.push_back(button);
    }
}

// --- the text control ----------------------------------------------------------

HWND CreateTextControl(Box& box, uint32_t flags) {
    // RichMessageFlags sets kRight and kRtlReading for Hebrew and Arabic charsets.
    DWORD style = kTextStyle | ((flags & boxflags::kRight) ? ES_RIGHT : 0);
    DWORD exStyle = (flags & boxflags::kRtlReading) ? WS_EX_RTLREADING : 0;
    // The position and size here are placeholders; SizeTextControl and LayOutBox set the real
    // ones.
    HWND control = CreateWindowExA(exStyle, "RICHEDIT", "", style, 86, 30, 100, 13, box.window,
                                   reinterpret_cast<HMENU>(kTextControlId), GetModuleHandleA(nullptr), nullptr);
    if (control == nullptr) return nullptr;
    // EN_REQUESTRESIZE reaches the box window as WM_NOTIFY, where box.requested is updated.
    SendMessageA(control, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(box.font.get()), FALSE);
    SendMessageA(control, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_WINDOW));
    return control;
}

void SelectRange(HWND control, size_t start, size_t end) {
    CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(end)};
    SendMessageA(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void RenderText(HWND control, const RenderedText& rendered) {
    // RichEdit 1.0 keeps 32 K characters unless told otherwise.
    SendMessageA(control, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(rendered.text.size() + 1));
    SetWindowTextA(control, rendered.text.c_str());
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    // Italic, underline and strikeout are in the mask but not in the effects, so those are cleared
    // on the selection while bold is set.
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    format.dwEffects = CFE_BOLD;
    for (const BoldRange& range : rendered.bold) {
        SelectRange(control, range.start, range.end);
        SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    }
    // An empty selection at the start, so no text shows as selected.
    SelectRange(control, 0, 0);
}

BoxSize MeasureText(const Box& box, const Text& plain) {
    const win::WindowDC windowDC(box.text);
    const HDC dc = windowDC.get();
    // The text control's DC with the box font selected, so the extents match what the control
    // draws.
    const win::SelectedObject font(dc, box.font.get());
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    auto lineWidth = [dc](const Text& line) {
        SIZE extent{0, 0};
        GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &extent);
        return static_cast<int>(extent.cx);
    };
    BoxSize size = MeasuredTextSize(plain, lineWidth,
                                    LineHeight(metrics.tmHeight, metrics.tmExternalLeading, box.style.font.face));
    return size;
}

BoxSize ResizeText(Box& box, int width, int height) {
    SetWindowPos(box.text, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Asks for a fresh request, whether or not the wrapping changed.
    SendMessageA(box.text, EM_REQUESTRESIZE, 0, 0);
    // The control reports its request through HandleBoxMessage during the EM_REQUESTRESIZE call,
    // so box.requested is current here.
    return box.requested;
}

BoxSize WorkAreaSize() {
    RECT area{};
    // Without a work area, the whole screen is used.
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {area.right - area.left, area.bottom - area.top};
}

// Sizes the control to the text; returns its outer size, limited to what
// fits the work area. Only bold text is put in before the control has its
// final width (the control alone can tell how wide bold letters are): each
// wrap of a long paragraph costs time.
BoxSize SizeTextControl(Box& box, const RenderedText& rendered, const FrameMetrics& frame) {
    BoxSize measured = MeasureText(box, rendered.text);
    // The control is sized while still empty, so this resize costs no wrapping.
    ResizeText(box, measured.width + 10, measured.height);
    int width = measured.width + 10;
    if (!rendered.bold.empty()) {
        // Bold text is put in now, so each later resize request reflects bold widths.
        RenderText(box.text, rendered);
        // The tries start at the measured width itself, not at the +10 width set above.
        width = WidenForBold(measured.width, measured.height,
                             [&box, &measured](int tried) { return ResizeText(box, tried, measured.height); });
        // The last try may have left the control at another width, so it is set back to the chosen
        // one.
        ResizeText(box, width, measured.height);
    }
    BoxSize fitted = FitTextToWorkArea({width, measured.height}, frame, WorkAreaSize());
    // The control is cut to fit the work area, so the rest of the text is reached by scrolling.
    if (fitted.height < measured.height) SendMessageA(box.text, EM_SHOWSCROLLBAR, SB_VERT, TRUE);
    return fitted;
}

// --- the box window ----------------------------------------------------------------

LRESULT HandleBoxMessage(Box& box, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // MsgBoxShow sets box.timeout before creating the window, so it is known here.
            if (box.timeout > 0) SetTimer(window, kTimeoutTimer, static_cast<UINT>(box.timeout), nullptr);
            break;
        case WM_PAINT:
            Paint(box, window);
            return 0;
        case WM_COMMAND:
            for (HWND button : box.buttons) {
                // Only a click on one of the box's buttons sets a result and closes the box.
                if (reinterpret_cast<HWND>(lParam) == button && HIWORD(wParam) == BN_CLICKED) {
                    box.result = ResultOf(button);
                    CloseBox(box);
                }
            }
            break;
        case WM_TIMER:
            if (wParam == kTimeoutTimer) {
                // On timeout the leftmost button is chosen, or 0 when there are none.
                box.result = box.buttons.empty() ? 0 : ResultOf(box.buttons[0]);
                CloseBox(box);
            }
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code == EN_REQUESTRESIZE) {
                const RECT& rect = reinterpret_cast<const REQRESIZE*>(lParam)->rc;
                // Only the size of the requested rectangle is kept.
                box.requested = {rect.right - rect.left, rect.bottom - rect.top};
            }
            break;
        }
        case WM_SYSCOMMAND:
            // A greyed Close command must not close the box by Alt+F4 either
            // (Wine's default processing does not look at the menu).
            if ((wParam & 0xFFF0) == SC_CLOSE &&
                (GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED))
                return 0;
            break;
        case WM_CLOSE:
            // The previous window is re-enabled before the box goes, so activation can return to
            // it.
            if (box.previous != nullptr) {
                EnableWindow(box.previous, TRUE);
                SetActiveWindow(box.previous);
                SetFocus(box.previous);
            }
            if (box.timeout > 0) KillTimer(window, kTimeoutTimer);
            break;
        case WM_DESTROY:
            (void)box.owner.release();  // the system destroys it
            box.done = true;
            // Returns without DefWindowProc; box.done ends RunModalLoop.
            return 1;
        default:
            // While SetAutoPlayCancel is on, the registered QueryCancelAutoPlay message gets the
            // reply 1. With autoPlayMessage 0 the test never matches.
            if (message != 0 && message == box.style.autoPlayMessage) return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The Box pointer comes from the lpParam that MsgBoxShow passes to CreateWindowExA.
        auto* box = static_cast<Box*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        box->window = window;
        // From here, a Box that ends early destroys the window with it.
        box->owner.reset(window);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
    }
    if (Box* box = BoxOf(window)) return HandleBoxMessage(*box, window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

HFONT CreateBoxFont(const TBoxFont& font) {
    // A negative height asks for that character height in pixels.
    return CreateFontA(-PointsToPixels(font.size), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       static_cast<BYTE>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       VARIABLE_PITCH | FF_SWISS, font.face.c_str());
}

// Size, place and contents of a box window that exists.
void LayOutBox(Box& box, const Text& text, const Text& buttons, uint32_t flags) {
    const FrameMetrics frame{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME),
                             GetSystemMetrics(SM_CYCAPTION)};
    BoxSize textSize{0, 0};
    const RenderedText rendered = RenderMarkup(text);
    box.text = CreateTextControl(box, flags);
    // If the text control fails, the text size stays 0 x 0, and the box is still shown with its
    // buttons.
    if (box.text != nullptr) textSize = SizeTextControl(box, rendered, frame);
    BoxSize outer = BoxOuterSize(textSize, frame);
    int left = 0;
    int top = 0;
    CentreInWorkArea(outer.width, outer.height, left, top);
    // When Pos finds kDeveloperText in the text on a developer machine, the box moves 150 pixels
    // right and down.
    if (Pos(kDeveloperText, text) > 0 && IsDeveloperMachine()) {
        left += kDeveloperShift;
        top += kDeveloperShift;
    }
    // The window is moved first, so the client area below has its final size.
    MoveWindow(box.window, left, top, outer.width, outer.height, TRUE);
    ShowWindow(box.window, SW_SHOW);
    RECT client;
    GetClientRect(box.window, &client);
    if (box.text != nullptr) {
        BoxPlace place = TextControlPlace({client.right, client.bottom}, textSize);
        MoveWindow(box.text, place.x, place.y, place.width, place.height, TRUE);
        // Text with bold was already put in by SizeTextControl. Plain text goes in only now, at
        // the final width, so it wraps just once.
        if (rendered.bold.empty()) RenderText(box.text, rendered);
        ShowWindow(box.text, SW_SHOW);
    }
    box.iconId = IconIdOf(flags);
    CreateButtons(box, buttons, flags);
    // The focus bits, shifted down by 8, give the button index. For example, 0x100 focuses the
    // second button, and an index past the end wraps round.
    FocusButton(box, static_cast<int>((flags & boxflags::kFocusMask) >> 8));
}

void RunModalLoop(Box& box) {
    MSG message;
    while (!box.done) {
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        // On a GetMessage error the window is destroyed, and the result stands as it is.
        if (got == -1) {
            box.owner.reset();
            return;
        }
        // A quit message is dropped: the box ends only when it is destroyed.
        if (got == 0 || HandleKey(box, message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int MsgBoxShow(const TBoxStyle& style, HWND parent, const Text& text, const Text& caption, const Text& buttons,
               uint32_t flags, int timeout) {
    // The box lives on this stack frame; the window's user data points at it until WM_DESTROY.
    Box box(style);
    box.previous = GetActiveWindow();
    // The active window stays disabled until WM_CLOSE, or until window creation fails.
    if (box.previous != nullptr) EnableWindow(box.previous, FALSE);
    box.timeout = timeout;
    box.font.reset(CreateBoxFont(style.font));
    // Fails while an outer box has the class registered; that one unregisters it.
    win::WindowClass boxClass = win::RegisterDialogWindowClass(kClassName, BoxProc);
    // The window is created tiny and off-screen; LayOutBox later gives it its size and place.
    HWND window = CreateWindowExA(kBoxExStyle, kClassName, caption.c_str(), kBoxStyle, -100, -100, 10, 10, parent,
                                  nullptr, GetModuleHandleA(nullptr), &box);
    if (window == nullptr) {
        if (box.previous != nullptr) EnableWindow(box.previous, TRUE);
        return 0;
    }
    if (flags & boxflags::kNoClose) {
        // kNoClose is cleared from the flags that LayOutBox gets; from here the greyed Close item
        // is what WM_SYSCOMMAND checks.
        flags &= ~boxflags::kNoClose;
        EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    LayOutBox(box, text, buttons, flags);
    box.done = false;
    RunModalLoop(box);
    // 0 when the box ended without a button, or when window creation failed.
    return box.result;
}

int RichMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
                int charset, uint32_t flags, int timeout) {
    const auto code = static_cast<uintptr_t>(owner);
    // A titled box shows the caption as a bold heading above the text.
    const Text shown = owner == BoxOwner::Titled ? TitledText(caption, text) : text;
    const int result =
        MsgBoxShow(style, GetActiveWindow(), shown, caption, buttons, RichMessageFlags(flags, charset, code), timeout);
    WaitPumping(0, 100);
    return result;
}

namespace {

// A front end of the kind (0 error, 1 warning, 2 question) with the default
// words and title where none are given.
int KindMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
                int charset, int kind, uint32_t flags, int timeout) {
    // These are copies, because DefaultBoxWords fills in empty values in place.
    Text words = buttons;
    Text title = caption;
    DefaultBoxWords(words, title, kind);
    return RichMessage(style, owner, text, title, words, charset, flags, timeout);
}

}  // namespace

void ShowErrorMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption,
                      const Text& buttons, int charset) {
    KindMessage(style, owner, text, caption, buttons, charset, 0, boxflags::kError, 0);
}

void ShowWarningMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption,
                        const Text& buttons, int charset, int timeout) {
    KindMessage(style, owner, text, caption, buttons, charset, 1, boxflags::kWarning, timeout);
}

bool AskYesNo(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
              int charset, int timeout) {
    // IDYES equals kIdYes (6), the result stored on the Yes button.
    return KindMessage(style, owner, text, caption, buttons, charset, 2, boxflags::kQuestionYesNo, timeout) == IDYES;
}

bool AskOkCancel(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
                 int charset) {
    return KindMessage(style, owner, text, caption, buttons, charset, 2, boxflags::kQuestionOkCancel, 0) == IDOK;
}

void SetAutoPlayCancel(TBoxStyle& style, bool on) {
    // 0 turns the auto-play reply off, because HandleBoxMessage skips message 0.
    style.autoPlayMessage = on ? RegisterWindowMessageA("QueryCancelAutoPlay") : 0;
}
