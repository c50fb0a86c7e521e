// Owners of the Windows resources the program acquires: each closes its
// resource exactly once, is movable and not copyable, and keeps the thread's
// last error intact across the close so that a caller can still report it.
#pragma once

#include <windows.h>

#include <utility>

namespace win {

// Generic owner; Traits gives the invalid value and the close call.
template <typename Traits>
class Owner {
public:
    using Type = typename Traits::Type;
    Owner() = default;
    explicit Owner(Type value) : value_(value) {}
    ~Owner() { reset(); }
    Owner(Owner&& other) noexcept : value_(other.release()) {}
    Owner& operator=(Owner&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    bool valid() const { return value_ != Traits::invalid(); }
    Type get() const { return value_; }
    // Hands the resource over: the caller closes it from now on.
    [[nodiscard]] Type release() {
        Type value = value_;
        value_ = Traits::invalid();
        return value;
    }
    // The new value is in place before the old one closes: closing a
    // window sends messages that may come back to this owner.
    void reset(Type value = Traits::invalid()) {
        const Type old = value_;
        value_ = value;
        if (old != Traits::invalid()) {
            DWORD error = GetLastError();
            Traits::close(old);
            SetLastError(error);
        }
    }

private:
    Type value_ = Traits::invalid();
};

struct FileHandleTraits {  // CreateFile and friends: INVALID_HANDLE_VALUE
    using Type = HANDLE;
    static Type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Type h) { CloseHandle(h); }
};
struct KernelHandleTraits {  // processes, threads, events: NULL
    using Type = HANDLE;
    static Type invalid() { return nullptr; }
    static void close(Type h) { CloseHandle(h); }
};
struct FindHandleTraits {
    using Type = HANDLE;
    static Type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Type h) { FindClose(h); }
};
struct RegKeyTraits {
    using Type = HKEY;
    static Type invalid() { return nullptr; }
    static void close(Type h) { RegCloseKey(h); }
};
struct GlobalAtomTraits {
    using Type = ATOM;
    static Type invalid() { return 0; }
    static void close(Type a) { GlobalDeleteAtom(a); }
};
struct WindowTraits {
    using Type = HWND;
    static Type invalid() { return nullptr; }
    static void close(Type w) { DestroyWindow(w); }
};
struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static Type invalid() { return nullptr; }
    static void close(Type o) { DeleteObject(o); }
};
struct ModuleTraits {  // LoadLibrary
    using Type = HMODULE;
    static Type invalid() { return nullptr; }
    static void close(Type m) { FreeLibrary(m); }
};

using FileHandle = Owner<FileHandleTraits>;
using KernelHandle = Owner<KernelHandleTraits>;
using FindHandle = Owner<FindHandleTraits>;
using RegKey = Owner<RegKeyTraits>;
using GlobalAtom = Owner<GlobalAtomTraits>;
using Window = Owner<WindowTraits>;
using GdiObject = Owner<GdiObjectTraits>;
using Module = Owner<ModuleTraits>;

// A started process: both of its handles, closed when the owner goes.
struct ProcessInformation {
    KernelHandle process;
    KernelHandle thread;
    DWORD processId = 0;

    ProcessInformation() = default;
    explicit ProcessInformation(const PROCESS_INFORMATION& info)
        : process(info.hProcess), thread(info.hThread), processId(info.dwProcessId) {}
    bool valid() const { return process.valid(); }
};

// The device context of a WM_PAINT: BeginPaint when made, EndPaint when gone.
class PaintDC {
public:
    explicit PaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintDC() {
        if (dc_ != nullptr) EndPaint(window_, &paint_);
    }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// A window's device context outside painting: GetDC and ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context, the previous one put back when
// the owner goes (before the context is given back: declare it after).
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (dc_ != nullptr && previous_ != nullptr) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A registered window class, unregistered when the owner goes.
class WindowClass {
public:
    WindowClass() = default;
    WindowClass(HINSTANCE instance, ATOM atom) : instance_(instance), atom_(atom) {}
    ~WindowClass() { reset(); }
    WindowClass(WindowClass&& other) noexcept { *this = std::move(other); }
    WindowClass& operator=(WindowClass&& other) noexcept {
        if (this != &other) {
            reset();
            std::swap(instance_, other.instance_);
            std::swap(atom_, other.atom_);
        }
        return *this;
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    bool valid() const { return atom_ != 0; }
    void reset() {
        if (atom_ != 0) UnregisterClassA(MAKEINTATOM(atom_), instance_);
        atom_ = 0;
    }

private:
    HINSTANCE instance_ = nullptr;
    ATOM atom_ = 0;
};

// The class of one of the program's own dialog windows: redrawn whole when
// resized, the arrow cursor, the button face behind it. Invalid while the
// class is registered already (an outer window of the same kind owns it).
inline WindowClass RegisterDialogWindowClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name;
    return WindowClass(windowClass.hInstance, RegisterClassA(&windowClass));
}

// A critical section and its scoped lock.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void lock() { EnterCriticalSection(&cs_); }
    void unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class Lock {
public:
    explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.lock(); }
    ~Lock() { cs_.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CriticalSection& cs_;
};

}  // namespace win
