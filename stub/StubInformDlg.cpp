// The inform dialog's window, layout, painting and modal loop. The state of
// an open dialog lives in its window's user data.
#include "stub/StubInformDlg.h"

#include <richedit.h>

#include "ui/BoxLayout.h"
#include "util/Handles.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

// Shows a modal window whose read-only rich-edit control holds a message and, when a trimmed web
// address is given, a band at the bottom with one button that opens that address and closes the
// window. ShowInformDialog trims the address, then either opens it at once or calls RunDialog.
// RunDialog creates the centred window, passing a Dialog on its own stack as creation data, adds
// the child controls, and pumps messages until WM_DESTROY marks the dialog closed. DialogProc
// stores the Dialog pointer in the window's user data, so later messages reach
// HandleDialogMessage. Layout and painting both take their places from InformDialogPlaces over the
// current client size.
constexpr char kClassName[] = "VRichEditBox";
constexpr int kTextFontHeight = 15;
constexpr LONG_PTR kButtonUserData = 1;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;
constexpr DWORD kDialogStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_WANTRETURN;

// Lives on RunDialog's stack while the window's user data points at it, so the window must be gone
// before RunDialog returns; the modal loop only returns after WM_DESTROY or after owner has
// destroyed the window.
struct Dialog {
    explicit Dialog(TTrace& trace) : trace(trace) {}
    TTrace& trace;
    Text address;  // trimmed; empty: no band, no button
    win::Window owner;  // destroys the window should the loop be left early
    HWND window = nullptr;
    HWND text = nullptr;
    HWND button = nullptr;
    win::GdiObject buttonFont;
    win::GdiObject textFont;
    bool closed = false;
};

// Yields null for messages that arrive before WM_NCCREATE has stored the pointer, since user data
// starts at zero.
Dialog* DialogOf(HWND window) { return reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

InformPlaces PlacesOf(const Dialog& dialog) {
    RECT client{};
    GetClientRect(dialog.window, &client);
    // The band is laid out only for a non-empty address, the same condition under which RunDialog
    // creates the button.
    return InformDialogPlaces(BoxSize{client.right, client.bottom}, !dialog.address.empty());
}

void MoveTo(HWND control, const BoxPlace& place) {
    // Null controls are skipped because the rich-edit or button creation may have failed, and the
    // button is absent without an address.
    if (control != nullptr) MoveWindow(control, place.x, place.y, place.width, place.height, TRUE);
}

void Paint(const Dialog& dialog) {
    win::PaintDC dc(dialog.window);
    RECT client{};
    GetClientRect(dialog.window, &client);
    FillRect(dc.get(), &client, GetSysColorBrush(COLOR_WINDOW));
    if (!dialog.address.empty()) {
        // A one-pixel dark line sits at bandTop, with the button-face band below it; for bandTop
        // 200 in a 300-pixel client, the line fills row 200 and the band rows 201 to 299.
        const int top = PlacesOf(dialog).bandTop;
        RECT line{0, top, client.right, top + 1};
        RECT band{0, top + 1, client.right, client.bottom};
        FillRect(dc.get(), &line, GetSysColorBrush(COLOR_3DDKSHADOW));
        FillRect(dc.get(), &band, GetSysColorBrush(COLOR_BTNFACE));
    }
}

LRESULT HandleDialogMessage(Dialog& dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            dialog.closed = true;
            // The window is already being destroyed, so owner gives up its handle instead of
            // destroying it a second time.
            static_cast<void>(dialog.owner.release());
            return 1;
        case WM_SIZE: {
            const InformPlaces places = PlacesOf(dialog);
            MoveTo(dialog.text, places.text);
            MoveTo(dialog.button, places.button);
            return 0;
        }
        case WM_PAINT:
            Paint(dialog);
            return 0;
        case WM_COMMAND:
            // For a control notification, lParam is the control's handle, so only clicks from the
            // button open the address.
            if (dialog.button != nullptr && reinterpret_cast<HWND>(lParam) == dialog.button) {
                OpenWebAddress(dialog.trace, dialog.address);
                // Posting WM_CLOSE lets the default handling destroy the window, whose WM_DESTROY
                // then ends the modal loop.
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // lpCreateParams is the Dialog address that RunDialog hands to CreateWindowExA; owner takes
    // the window here, so any later early exit still destroys it.
    if (message == WM_NCCREATE) {
        auto* dialog = static_cast<Dialog*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        dialog->window = window;
        dialog->owner.reset(window);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
    }
    Dialog* dialog = DialogOf(window);
    return dialog != nullptr ? HandleDialogMessage(*dialog, window, message, wParam, lParam)
                             : DefWindowProcA(window, message, wParam, lParam);
}

HFONT CreateFontOf(int height, int charset, const Text& face) {
    // A positive height selects by cell height and a negative one by character height; the text
    // font uses the former, and the button's point size is passed as the latter.
    return CreateFontA(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, static_cast<BYTE>(charset),
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face.c_str());
}

// The text shows in Verdana unless the publication names another face than
// the boxes' usual Tahoma.
Text TextFace(const Text& fontName) { return fontName.empty() || fontName == "Tahoma" ? "Verdana" : fontName; }

void MakeTextControl(Dialog& dialog, bool rightToLeft, int charset, const Text& fontName, const Text& message) {
    const BoxPlace place = PlacesOf(dialog).text;
    // Right-to-left text gets both RTL reading order and right alignment.
    dialog.text = CreateWindowExA(rightToLeft ? WS_EX_RTLREADING : 0, "RICHEDIT", "",
                                  kTextStyle | (rightToLeft ? ES_RIGHT : 0), place.x, place.y, place.width,
                                  place.height, dialog.window, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (dialog.text == nullptr) return;
    SendMessageA(dialog.text, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    // The font is held in the Dialog because WM_SETFONT does not take ownership; it must outlive
    // the control.
    dialog.textFont.reset(CreateFontOf(kTextFontHeight, charset, TextFace(fontName)));
    SendMessageA(dialog.text, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.textFont.get()), FALSE);
    SendMessageA(dialog.text, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
    // The text is set last, so it appears with the font and background already applied.
    SetWindowTextA(dialog.text, message.c_str());
}

void MakeButton(Dialog& dialog, const Text& caption, int charset, int fontSize, const Text& fontName) {
    const BoxPlace place = PlacesOf(dialog).button;
    dialog.button = CreateWindowExA(0, "Button", caption.c_str(), WS_CHILD | WS_VISIBLE, place.x, place.y,
                                    place.width, place.height, dialog.window, nullptr, GetModuleHandleA(nullptr),
                                    nullptr);
    if (dialog.button == nullptr) return;
    dialog.buttonFont.reset(CreateFontOf(-PointsToPixels(fontSize), charset, fontName));
    SendMessageA(dialog.button, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.buttonFont.get()), FALSE);
    SetWindowLongPtrA(dialog.button, GWLP_USERDATA, kButtonUserData);
    // The button takes the focus and the default push-button look, so the keyboard starts on it.
    SetFocus(dialog.button);
    SetActiveWindow(dialog.button);
    SendMessageA(dialog.button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// Runs until the dialog is destroyed. A quit message ends the dialog and is
// posted again, so that the loop around it ends too.
void RunModalLoop(Dialog& dialog) {
    MSG message;
    while (!dialog.closed) {
        // GetMessageA returns 0 for WM_QUIT and -1 on error; in both cases the window is destroyed
        // before returning, so nothing keeps pointing at the stack Dialog.
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            dialog.owner.reset();
            // The quit message was consumed here, so it is posted again with its exit code for the
            // enclosing loop.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool RunDialog(TTrace& trace, HWND parent, const Text& caption, const Text& buttonText, int charset, int fontSize,
               const Text& fontName, bool rightToLeft, int height, int width, const Text& address,
               const Text& message) {
    Dialog dialog(trace);
    dialog.address = address;
    // The class registration is held for the whole modal loop.
    win::WindowClass dialogClass = win::RegisterDialogWindowClass(kClassName, DialogProc);
    const BoxSize screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The requested outer size is fitted against the screen size by InformDialogSize, then
    // centred.
    const BoxPlace place = CentredOnScreen(InformDialogSize(BoxSize{width, height}, screen), screen);
    if (CreateWindowExA(kDialogExStyle, kClassName, caption.c_str(), kDialogStyle, place.x, place.y, place.width,
                        place.height, parent, nullptr, GetModuleHandleA(nullptr), &dialog) == nullptr) {
        return false;
    }
    MakeTextControl(dialog, rightToLeft, charset, fontName, message);
    if (!address.empty()) MakeButton(dialog, buttonText, charset, fontSize, fontName);
    dialog.closed = false;
    RunModalLoop(dialog);
    return true;  // however the user closed it
}

}  // namespace

// Addresses that IsOpenableWebAddress rejects are traced and never reach the shell.
bool OpenWebAddress(TTrace& out, const Text& address) {
    if (!IsOpenableWebAddress(address)) {
        out.PidLine() << " OpenWebAddress: refused, not a web address >" << address << "<"
                      << trace::endl;
        return false;
    }
    return OpenDocument(address, "", SW_SHOW);
}

bool ShowInformDialog(TTrace& trace, HWND parent, const Text& caption, const Text& buttonText, int charset,
                      int fontSize, const Text& fontName, bool rightToLeft, int height, int width,
                      const Text& webAddress, const Text& message) {
    // Trimming first means an address made only of spaces counts as empty. With an empty message,
    // a non-empty address is opened directly and true is returned. With neither, the result is
    // false. Otherwise the dialog runs, and its button appears only when the trimmed address is
    // non-empty.
    const Text address = Trim(webAddress);
    if (message.empty() && !address.empty()) {
        OpenWebAddress(trace, address);
        return true;
    }
    if (message.empty()) return false;
    return RunDialog(trace, parent, caption, buttonText, charset, fontSize, fontName, rightToLeft, height, width, address,
                     message);
}
