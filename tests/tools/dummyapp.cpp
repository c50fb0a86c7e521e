// dummyapp: the product that the update scenarios shut down and restart. A
// main window of class "DummyProductWindow"; it appends one line per event to
// dummyapp.log beside itself (or the file of "/log=PATH"):
//   started <command line>
//   ended by WM_CLOSE <wParam> <lParam>    the window was closed
//   ended by WM_QUIT <exit code>            a quit message reached its loop
//   refused WM_CLOSE <wParam> <lParam>      with "/refuse", a close is ignored
// A terminated process writes no end line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_log;
bool g_refuse = false;
bool g_closed = false;

void Log(const std::string& line) {
    HANDLE file = CreateFileA(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Numbers(WPARAM wParam, LPARAM lParam) {
    char text[64];
    std::snprintf(text, sizeof text, "%llu %lld", static_cast<unsigned long long>(wParam),
                  static_cast<long long>(lParam));
    return text;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            if (g_refuse) {
                Log("refused WM_CLOSE " + Numbers(wParam, lParam));
                return 0;
            }
            Log("ended by WM_CLOSE " + Numbers(wParam, lParam));
            g_closed = true;
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

std::string DefaultLog() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string log = path;
    return log.substr(0, log.find_last_of('\\') + 1) + "dummyapp.log";
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const std::string arguments = commandLine;
    const size_t logAt = arguments.find("/log=");
    g_log = logAt == std::string::npos ? DefaultLog() : arguments.substr(logAt + 5, arguments.find(' ', logAt) - logAt - 5);
    g_refuse = arguments.find("/refuse") != std::string::npos;
    Log("started " + arguments);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MainProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "DummyProductWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowA("DummyProductWindow", "Dummy Product", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    MSG message;
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (got == 0 && !g_closed) Log("ended by WM_QUIT " + std::to_string(message.wParam));
    return 0;
}
