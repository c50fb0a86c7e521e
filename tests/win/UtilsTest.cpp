// Tests of the Windows system routines: the pumping wait, folders, screen and
// shell helpers, INI files in a fresh folder per test, registry values under a
// key of the tests' own, and the machine and user texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "util/Dates.h"
#include "util/Handles.h"
#include "util/Utils.h"

namespace {

// The exact text LastErrorText is expected to return when the system has no message for a code; it
// is compared verbatim.
const char kFallbackErrorText[] = "Error Reading \"SysUtils.SysErrorMessage(GetLastError)\"";

bool FolderExists(const Text& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder the tests put their files in: STUB_TEST_TMP when ctest sets it,
// the user's temporary folder otherwise.
Text ScratchRoot() {
    const char* fromCtest = std::getenv("STUB_TEST_TMP");
    if (fromCtest != nullptr && *fromCtest != 0) {
        Text root = ReplaceChar(fromCtest, '/', '\\');
        CreateDirectoryA(root.c_str(), nullptr);
        if (FolderExists(root)) return root;
    }
    return TempFolder(false);
}

// Deletes only the plain files at the top level and skips subfolders, so a folder that holds a
// subfolder stays behind because RemoveDirectoryA only removes empty folders.
void DeleteFolderWithFiles(const Text& folder) {
    WIN32_FIND_DATAA found;
    win::FindHandle find(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (find.valid()) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find.get(), &found));
    }
    // The search handle is closed before the folder is removed, since an open search on it can
    // keep the removal from succeeding.
    find.reset();
    RemoveDirectoryA(folder.c_str());
}

// True only when the file was created, replacing any existing one, and every byte was written.
bool WriteWholeFile(const Text& path, const std::string& content) {
    win::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.valid() && WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                                     nullptr) &&
           written == content.size();
}

// A hidden window of the tests' own class that counts the WM_APP messages it
// receives.
class CountingWindow {
public:
    // received_ is shared by all instances and reset by each construction, so a test counts from
    // zero; a second window built in the same test resets the count as well.
    explicit CountingWindow(const char* title = "") {
        received_ = 0;
        window_.reset(CreateWindowExA(0, ClassName(), title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr));
    }
    HWND get() const { return window_.get(); }
    static int received() { return received_; }

private:
    // The class is registered once, on first use, through the function-local static; kName is
    // static so the returned pointer stays valid for the program's life.
    static const char* ClassName() {
        static const char kName[] = "UtilsTestCountingWindow";
        static win::WindowClass registered = [] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = kName;
            return win::WindowClass(windowClass.hInstance, RegisterClassA(&windowClass));
        }();
        return kName;
    }
    // Counts every WM_APP for any window of the class; all other messages go to the default
    // handling.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP) {
            ++received_;
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    static int received_;
    win::Window window_;
};
int CountingWindow::received_ = 0;

// Reads the performance counter directly, apart from the clock under test, and truncates to whole
// milliseconds.
int64_t IndependentMs() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return counter.QuadPart * 1000 / frequency.QuadPart;
}

}  // namespace

// --- waiting --------------------------------------------------------------------

TEST(WaitTest, SliceIsATenthLimitedTo1To25UnlessGiven) {
    struct Case {
        DWORD slice;
        int64_t milliseconds;
        DWORD expected;
    } cases[] = {
        {0, 2, 1},   {0, 300, 25},  {0, 100, 10}, {0, 0, 1},    {0, -50, 1},
        {0, 19, 1},  {0, 20, 2},    {0, 259, 25}, {0, int64_t{1} << 40, 25},
        {7, 1000, 7}, {40, 5, 40},
    };
    // With slice 0 the result is a tenth of the time, truncated and clamped into 1..25: 100 gives
    // 10, 19 gives 1, 20 gives 2, 259 gives 25, 300 and 2^40 give 25, while zero and negative
    // times give 1. A non-zero slice is returned as it is, even 40, which is above the cap.
    for (const Case& c : cases) {
        EXPECT_EQ(WaitSlice(c.slice, c.milliseconds), c.expected) << c.slice << ", " << c.milliseconds;
    }
}

TEST(WaitTest, MessagesPostedBeforeAWaitAreDispatchedDuringIt) {
    CountingWindow window;
    ASSERT_NE(window.get(), nullptr);
    // The messages are queued before the wait starts; a wait of zero milliseconds must still
    // dispatch all three.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessageA(window.get(), WM_APP, 0, 0));
    WaitPumping(0, 0);
    EXPECT_EQ(CountingWindow::received(), 3);
}

TEST(WaitTest, PumpMessagesDispatchesTheWholeQueue) {
    CountingWindow window;
    ASSERT_NE(window.get(), nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(PostMessageA(window.get(), WM_APP, 0, 0));
    PumpMessages(0);
    EXPECT_EQ(CountingWindow::received(), 5);
}

// By the wait's own clock, which rounds to whole milliseconds, a wait lasts
// its full time; by a truncating clock that is at most one millisecond less.
TEST(WaitTest, AWaitLastsAtLeastItsTime) {
    // Covers the zero wait, the shortest non-zero wait and one longer than several timer ticks.
    for (int64_t milliseconds : {0, 1, 60}) {
        const int64_t start = NowMs();
        const int64_t independentStart = IndependentMs();
        WaitPumping(0, milliseconds);
        EXPECT_GE(NowMs() - start, milliseconds);
        // IndependentMs truncates, so a true span of 1 ms can read as 0 on it; hence one
        // millisecond of slack.
        EXPECT_GE(IndependentMs() - independentStart, milliseconds - 1);
    }
}

// A download waits 2 ms before every block: a run of such waits must last
// about its time, not a timer tick (15.6 ms by default on Windows) each.
TEST(WaitTest, ARunOfTwoMillisecondWaitsLastsAboutItsTime) {
    constexpr int kWaits = 100;
    const int64_t start = IndependentMs();
    for (int i = 0; i < kWaits; ++i) WaitPumping(0, 2);
    const int64_t elapsed = IndependentMs() - start;
    // For 100 waits that is at least 199 ms by the truncating clock and under 400 ms, under 4 ms a
    // wait on average, far below the 1560 ms a tick per wait would cost.
    EXPECT_GE(elapsed, 2 * kWaits - 1);
    EXPECT_LT(elapsed, 4 * kWaits) << "a 2 ms wait took " << elapsed / kWaits << " ms";
}

TEST(WaitTest, NowMsFollowsThePerformanceCounter) {
    int64_t before = IndependentMs();
    int64_t now = NowMs();
    int64_t after = IndependentMs();
    // NowMs is read between two independent readings and may differ from either by one
    // millisecond, for truncation on one side and rounding on the other.
    EXPECT_GE(now, before - 1);
    EXPECT_LE(now, after + 1);
}

// --- folders -----------------------------------------------------------------------

TEST(FoldersTest, EachFolderExistsWithExactlyOneOrNoTrailingBackslash) {
    struct Case {
        const char* name;
        Text (*folder)(bool);
    } cases[] = {
        {"temp", TempFolder}, {"windows", WindowsFolder}, {"system", SystemFolder}, {"own", OwnFolder},
    };
    // Each getter is called both ways: the bare form must be longer than two characters, so more
    // than a bare drive, and must not end in a backslash; the other form must be exactly the bare
    // form plus one backslash.
    for (const Case& c : cases) {
        Text with = c.folder(true);
        Text without = c.folder(false);
        ASSERT_GT(without.size(), 2u) << c.name;
        EXPECT_NE(without.back(), '\\') << c.name;
        EXPECT_EQ(with, without + "\\") << c.name;
        EXPECT_TRUE(FolderExists(with)) << c.name;
    }
}

TEST(FoldersTest, OwnExePathNamesThisProgram) {
    EXPECT_EQ(OwnExePath(true), "win_tests");
    // Compared ignoring case, since the case of the folder reported by the system may differ from
    // the one built here.
    EXPECT_TRUE(SameText(OwnExePath(false), OwnFolder(true) + "win_tests.exe")) << OwnExePath(false);
}

// --- screen, shell and windows ---------------------------------------------------

TEST(UtilsTest, PointsToPixelsRoundsToTheNearestPixel) {
    int dpi = ScreenDpi();
    ASSERT_GT(dpi, 0);
    // The expected value is points times dpi over 72, rounded half away from zero: at 96 dpi, 9
    // points give 12 pixels, 10 give 13 (13.33), 11 give 15 (14.67) and -72 give -96.
    for (int points : {0, 1, 2, 8, 9, 10, 11, 72, -72, 144}) {
        EXPECT_EQ(PointsToPixels(points), std::lround(points * dpi / 72.0)) << points << " at " << dpi;
    }
}

TEST(UtilsTest, CentreInWorkAreaCutsHalvesTowardZero) {
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    struct Case {
        int width, height, left, top;
    } cases[] = {
        {width, height, area.left, area.top},
        {0, 0, area.left + width / 2, area.top + height / 2},
        {width - 101, height - 3, area.left + 50, area.top + 1},
        {width + 101, height + 3, area.left - 50, area.top - 1},
    };
    // A window as large as the area sits at its corner, and a zero-sized one at its midpoint. One
    // 101 narrower is shifted by 101/2 = 50, and one 101 wider by -50, not -51, so negative halves
    // truncate toward zero; 3/2 = 1 works the same way for the heights.
    for (const Case& c : cases) {
        // Preset to -1 so that a call that writes nothing shows as a mismatch.
        int left = -1;
        int top = -1;
        CentreInWorkArea(c.width, c.height, left, top);
        EXPECT_EQ(left, c.left) << c.width;
        EXPECT_EQ(top, c.top) << c.height;
    }
}

TEST(UtilsTest, WindowTextOfIsTheTitleUpTo1023Characters) {
    EXPECT_EQ(WindowTextOf(nullptr), "");
    CountingWindow titled("Caption of a window");
    EXPECT_EQ(WindowTextOf(titled.get()), "Caption of a window");
    Text longTitle(2000, 'w');
    CountingWindow longWindow(longTitle.c_str());
    // A 2000-character title comes back cut to its first 1023 characters.
    EXPECT_EQ(WindowTextOf(longWindow.get()), Text(1023, 'w'));
}

TEST(UtilsTest, LoadProcFindsEntryPointsAndReportsFailures) {
    // Covers the three outcomes: a found entry point, a missing one in a loaded library, and a
    // library that cannot be loaded.
    EXPECT_NE(LoadProc("kernel32.dll", "GetTickCount"), nullptr);
    EXPECT_EQ(LoadProc("kernel32.dll", "NoSuchFunctionAnywhere"), nullptr);
    EXPECT_EQ(LoadProc("no-such-library-here.dll", "GetTickCount"), nullptr);
}

// A library bound for a while is freed with its owner; its functions are
// null while it or they are missing.
TEST(UtilsTest, SystemLibraryBindsWhatItHas) {
    using TickFn = DWORD(WINAPI*)();
    const TSystemLibrary version("version.dll");
    ASSERT_TRUE(version.loaded());
    EXPECT_NE(version.Bind<void*>("GetFileVersionInfoSizeA"), nullptr);
    EXPECT_EQ(version.Bind<void*>("NoSuchFunctionAnywhere"), nullptr);
    const TSystemLibrary missing("no-such-library-here.dll");
    EXPECT_FALSE(missing.loaded());
    // Binding on a library that did not load gives null instead of searching elsewhere.
    EXPECT_EQ(missing.Bind<TickFn>("GetTickCount"), nullptr);
}

// Only a plain name is a system library's name: a path would let a caller
// load from anywhere, "..\\" would climb out of the system folder.
TEST(UtilsTest, LoadSystemLibraryTakesPlainNamesFromTheSystemFolderOnly) {
    HMODULE version = LoadSystemLibrary("version.dll");
    ASSERT_NE(version, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(version, path, MAX_PATH);
    // The loaded module's folder must be the system folder, compared upper-cased, and not the
    // program's folder or another folder on the search path.
    EXPECT_EQ(UpperText(FolderPart(path)), UpperText(SystemFolder(true))) << path;
    // Rejected in turn: the empty name, a relative climb, a full path, a forward-slash subfolder,
    // a drive-relative name, and a plain name of a library that does not exist.
    for (const char* name : {"", "..\\system32\\version.dll", "C:\\windows\\system32\\version.dll",
                             "sub/version.dll", "c:version.dll", "no-such-library-here.dll"}) {
        EXPECT_EQ(LoadSystemLibrary(name), nullptr) << name;
    }
}

TEST(UtilsTest, OpenDocumentReportsWhetherTheShellStartedIt) {
    EXPECT_FALSE(OpenDocument(TempFolder(true) + "no-such-document-here.txt", "", SW_HIDE));
    // cmd.exe with "/c exit" ends at once; started hidden, it only shows that the shell launched
    // it.
    EXPECT_TRUE(OpenDocument(SystemFolder(true) + "cmd.exe", "/c exit", SW_HIDE));
}

TEST(UtilsTest, PreloadLibrariesLoadsWhatExistsAndRestoresTheErrorMode) {
    // A known mode is set first, and the value the second SetErrorMode returns is the mode
    // PreloadLibraries left, which must be that same mode.
    UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
    PreloadLibraries();
    UINT after = SetErrorMode(before);
    EXPECT_EQ(after, static_cast<UINT>(SEM_FAILCRITICALERRORS));
    EXPECT_NE(GetModuleHandleA("shell32.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA("RICHED32.DLL"), nullptr);
}

TEST(UtilsTest, LocalNowIsTodaysLocalDate) {
    SYSTEMTIME today;
    GetLocalTime(&today);
    CivilTime now = CivilFromDateTime(LocalNow());
    EXPECT_EQ(now.year, today.wYear);
    EXPECT_EQ(now.month, today.wMonth);
    EXPECT_EQ(now.day, today.wDay);
}

TEST(UtilsTest, LastErrorTextGivesTheSystemTextOrTheFallback) {
    // The text must leave the last error as it was, must not be the fallback, and must have no
    // trailing line break.
    SetLastError(ERROR_FILE_NOT_FOUND);
    Text known = LastErrorText();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(known.empty());
    EXPECT_NE(known, kFallbackErrorText);
    EXPECT_NE(known.back(), '\n');

    // Codes for which the test expects no system message: each must give the fallback text and
    // leave the last error unchanged.
    for (DWORD code : {0x80000000u, 0x80070002u, 0xFFFFFFFFu, 0x1FFFFFFFu}) {
        SetLastError(code);
        Text text = LastErrorText();
        DWORD after = GetLastError();
        EXPECT_EQ(text, kFallbackErrorText) << std::hex << code;
        EXPECT_EQ(after, code);
    }
}

// --- INI files ---------------------------------------------------------------------

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process and per test name, so parallel runs and separate tests never
        // share one; anything left by an earlier run is cleared first.
        folder_ = ScratchRoot() + "\\UtilsIni-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        DeleteFolderWithFiles(folder_);
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
        file_ = folder_ + "\\test.ini";
    }
    void TearDown() override {
        DeleteFolderWithFiles(folder_);
        // The folder must be gone afterwards, which also shows that the test left no subfolder in
        // it.
        EXPECT_FALSE(FolderExists(folder_)) << folder_;
    }
    void WriteIni(const std::string& content) { ASSERT_TRUE(WriteWholeFile(file_, content)); }

    Text folder_;
    Text file_;
};

TEST_F(IniTest, ReadIniStringGivesTheValueOrTheDefault) {
    // Keys before the first section are what the platform finds for an
    // empty section name.
    WriteIni("Orphan=there\r\nValue=orphan\r\n[Main]\r\nValue=hello\r\nEmpty=\r\n[]\r\nOrphan=there\r\n");
    // Only Main/Value gives a value: an empty value counts as missing, and an empty section or key
    // name gives the default even though keys exist before the first section and under "[]".
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "Value", "hello"},  {"Main", "Empty", "dflt"}, {"Main", "Missing", "dflt"},
        {"Other", "Value", "dflt"},  {"", "Orphan", "dflt"},    {"", "Value", "dflt"},
        {"Main", "", "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadIniString(file_, c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ReadIniString(folder_ + "\\missing.ini", "Main", "Value", "dflt"), "dflt");
}

// Only whole decimal integers within int64 are taken: "12abc", one past the maximum, "0x10" and
// the empty value give the default 99, a leading plus is accepted, and both int64 limits read back
// exactly.
TEST_F(IniTest, ReadIniIntTakesOnlyDecimalIntegers) {
    WriteIni(
        "[N]\r\nMixed=12abc\r\nNegative=-17\r\nMax=9223372036854775807\r\nMin=-9223372036854775808\r\n"
        "Over=9223372036854775808\r\nHex=0x10\r\nEmpty=\r\nPlus=+5\r\n");
    struct Case {
        const char* key;
        int64_t expected;
    } cases[] = {
        {"Mixed", 99},
        {"Negative", -17},
        {"Max", std::numeric_limits<int64_t>::max()},
        {"Min", std::numeric_limits<int64_t>::min()},
        {"Over", 99},
        {"Hex", 99},
        {"Empty", 99},
        {"Missing", 99},
        {"Plus", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadIniInt(file_, "N", c.key, 99), c.expected) << c.key;
}

TEST_F(IniTest, WrittenValuesReadBack) {
    // The values include both int64 limits and 2^40, which does not fit in 32 bits.
    const int64_t values[] = {0, -1, 1, int64_t{1} << 40, std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max()};
    int index = 0;
    for (int64_t value : values) {
        Text key = "K" + std::to_string(index++);
        ASSERT_TRUE(WriteIniInt(file_, "Numbers", key.c_str(), value));
        EXPECT_EQ(ReadIniInt(file_, "Numbers", key.c_str(), 7), value) << key;
    }
    // A 10240-character value must read back whole; rereading K1 after the texts were written
    // shows that the Numbers section survived the writes to another section.
    Text longValue(10240, 'v');
    ASSERT_TRUE(WriteIniString(file_, "Texts", "Long", longValue));
    ASSERT_TRUE(WriteIniString(file_, "Texts", "Short", "s"));
    EXPECT_EQ(ReadIniString(file_, "Texts", "Long", ""), longValue);
    EXPECT_EQ(ReadIniString(file_, "Texts", "Short", ""), "s");
    EXPECT_EQ(ReadIniInt(file_, "Numbers", "K1", 7), -1);
}

TEST_F(IniTest, WritingIntoAMissingFolderFails) {
    // Writing does not create the missing folders; it reports failure.
    EXPECT_FALSE(WriteIniString(folder_ + "\\no\\such\\folder\\x.ini", "S", "K", "v"));
}

// --- registry ------------------------------------------------------------------------

class RegTest : public ::testing::Test {
protected:
    // kSubkey is relative to HKEY_CURRENT_USER; kPath names the same key in the form RegReadString
    // takes.
    static constexpr const char* kSubkey = "Software\\UtilsRegTest";
    static constexpr const char* kPath = "HKCU\\Software\\UtilsRegTest";

    void SetUp() override {
        // Deleted first so that values left by an aborted run cannot leak into the test.
        DeleteTestKey();
        HKEY created = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSubkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                  nullptr),
                  ERROR_SUCCESS);
        key_.reset(created);
    }
    void TearDown() override {
        // The test's own handle is closed before the key is deleted.
        key_.reset();
        DeleteTestKey();
        HKEY opened = nullptr;
        // The key must be gone afterwards; leftover closes the handle should the open unexpectedly
        // succeed.
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kSubkey, 0, KEY_READ, &opened), ERROR_SUCCESS);
        win::RegKey leftover(opened);
    }
    static void DeleteTestKey() {
        RegDeleteTreeA(HKEY_CURRENT_USER, kSubkey);
        // Return values are ignored, since the key is usually absent already.
        RegDeleteKeyA(HKEY_CURRENT_USER, kSubkey);
    }
    void SetValue(const char* name, DWORD type, const std::string& data) {
        ASSERT_EQ(RegSetValueExA(key_.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS)
            << name;
    }
    // Through the wide call, which stores exactly the given characters: the
    // ANSI call adds a terminating zero to a string that lacks one.
    void SetWideValue(const char* name, DWORD type, const std::string& ascii) {
        // Widens by copying each char, so names and data here must be plain ASCII.
        std::wstring wideName(name, name + std::strlen(name));
        std::wstring data(ascii.begin(), ascii.end());
        // The size counts exactly the given characters, with no terminator added.
        ASSERT_EQ(RegSetValueExW(key_.get(), wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS)
            << name;
    }

    win::RegKey key_;
};

TEST_F(RegTest, ValuesReadByTheirType) {
    using namespace std::string_literals;
    // Strings lose their terminating zero, and REG_EXPAND_SZ comes back unexpanded. A four-byte
    // DWORD reads as unsigned decimal: all bits set give 4294967295, and 2A 00 00 00 gives 42. A
    // DWORD shorter than four bytes comes back as its raw bytes. Multi-string items are joined
    // with "<0>", an empty inner item adding a second marker, and binary data stops at its first
    // zero byte.
    struct Case {
        const char* name;
        DWORD type;
        bool wide;
        std::string data;
        std::string expected;
    } cases[] = {
        {"Sz", REG_SZ, false, "hello\0"s, "hello"},
        {"SzWithoutZero", REG_SZ, true, "abc"s, "abc"},
        {"Expand", REG_EXPAND_SZ, false, "%WINDIR%\\x\0"s, "%WINDIR%\\x"},
        {"DwordAllBits", REG_DWORD, false, "\xFF\xFF\xFF\xFF"s, "4294967295"},
        {"Dword", REG_DWORD, false, "\x2A\0\0\0"s, "42"},
        {"DwordShort", REG_DWORD, false, "xyz"s, "xyz"},
        {"MultiTwo", REG_MULTI_SZ, false, "A\0B\0\0"s, "A<0>B"},
        {"MultiOne", REG_MULTI_SZ, false, "A\0\0"s, "A"},
        {"MultiShort", REG_MULTI_SZ, false, "A\0"s, "A"},
        {"MultiInnerEmpty", REG_MULTI_SZ, false, "A\0\0B\0\0"s, "A<0><0>B"},
        {"Binary", REG_BINARY, false, "ab\0cd"s, "ab"},
        // Wine asks room for a zero it adds to a string stored without one,
        // so a string that fills the buffer exactly is tried as raw data.
        {"LongSzWithoutZero", REG_SZ, true, std::string(10240, 's'), std::string(10240, 's')},
        {"BinaryFillsTheBuffer", REG_BINARY, false, std::string(10241, 'b'), std::string(10241, 'b')},
        {"SzOneTooLong", REG_SZ, false, std::string(10241, 's') + "\0"s, "dflt"},
        {"BinaryOneTooLong", REG_BINARY, false, std::string(10242, 'b'), "dflt"},
    };
    // All values are written first and then read back in one pass through the path form; at the
    // length limit the test expects, 10240 characters or 10241 binary bytes read whole, while one
    // byte more gives the default.
    for (const Case& c : cases) {
        if (c.wide) {
            SetWideValue(c.name, c.type, c.data);
        } else {
            SetValue(c.name, c.type, c.data);
        }
    }
    for (const Case& c : cases) EXPECT_EQ(RegReadString(kPath, c.name, "dflt"), c.expected) << c.name;
}

TEST_F(RegTest, EveryFormOfThePathReadsTheSameKey) {
    // "found" with its terminating zero, six bytes.
    SetValue("Name", REG_SZ, std::string("found", 6));
    // Long or short root names in any case, no root at all, surrounding spaces and an unknown root
    // all reach the same key under HKEY_CURRENT_USER.
    for (const char* path : {"HKCU\\Software\\UtilsRegTest", "hkey_current_user\\Software\\UtilsRegTest",
                             "Software\\UtilsRegTest", "  HKCU\\Software\\UtilsRegTest  ",
                             "HKXX\\Software\\UtilsRegTest"}) {
        EXPECT_EQ(RegReadString(path, "Name", "dflt"), "found") << path;
    }
    EXPECT_EQ(RegReadString(kPath, "Name", "dflt", true), "found");
}

TEST_F(RegTest, MissingValueOrKeyGivesTheDefault) {
    EXPECT_EQ(RegReadString(kPath, "Missing", "dflt"), "dflt");
    EXPECT_EQ(RegReadString((Text(kPath) + "\\NoSuchSubkey").c_str(), "Name", "dflt"), "dflt");
    // A key that does not exist under another root also gives the default.
    EXPECT_EQ(RegReadString("HKLM\\Software\\NoSuchUtilsRegTestKey", "Name", "dflt"), "dflt");
}

TEST(RegPathTest, RootNamesInLongAndShortFormAnyCase) {
    struct Case {
        const char* name;
        HKEY root;
    } cases[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"hkcr", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},   {"HKCU", HKEY_CURRENT_USER},
        {"Hkey_Local_Machine", HKEY_LOCAL_MACHINE}, {"HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS},                 {"hku", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKCC", HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", HKEY_DYN_DATA},           {"HKDD", HKEY_DYN_DATA},
        {"HKXX", HKEY_CURRENT_USER},                {"", HKEY_CURRENT_USER},
        {"HKLM ", HKEY_CURRENT_USER},
    };
    // Long and short names match in any case, while an unknown name, the empty name and a name
    // with a trailing space all fall back to HKEY_CURRENT_USER, so RegRootKey does no trimming of
    // its own.
    for (const Case& c : cases) EXPECT_EQ(RegRootKey(c.name), c.root) << "'" << c.name << "'";
}

TEST(RegPathTest, SplitRegPathSeparatesRootAndSubkey) {
    struct Case {
        const char* path;
        HKEY root;
        const char* subkey;
    } cases[] = {
        {"hklm\\Software\\X", HKEY_LOCAL_MACHINE, "Software\\X"},
        {"HKLM", HKEY_LOCAL_MACHINE, ""},
        {"Software\\X", HKEY_CURRENT_USER, "Software\\X"},
        {"HKXX\\Software", HKEY_CURRENT_USER, "Software"},
        {"  HKEY_USERS\\.DEFAULT\\Y  ", HKEY_USERS, ".DEFAULT\\Y"},
        {" \tHKCC ", HKEY_CURRENT_CONFIG, ""},
        {"  Software\\Z ", HKEY_CURRENT_USER, "Software\\Z"},
        {"hkcr\\", HKEY_CLASSES_ROOT, ""},
        {"", HKEY_CURRENT_USER, ""},
    };
    // Blanks around the path, tabs included, are dropped. "HKXX\\Software" loses its unknown root
    // and keeps only "Software", while "Software\\X" is kept whole under HKEY_CURRENT_USER. A bare
    // root, with or without a trailing backslash, leaves an empty subkey.
    for (const Case& c : cases) {
        HKEY root = nullptr;
        // Preset to "before" so that the cases expecting an empty subkey prove SplitRegPath clears
        // it.
        Text subkey = "before";
        SplitRegPath(c.path, root, subkey);
        EXPECT_EQ(root, c.root) << "'" << c.path << "'";
        EXPECT_EQ(subkey, c.subkey) << "'" << c.path << "'";
    }
}

// --- machine and user ----------------------------------------------------------------

TEST(MachineTest, UserComputerAndDomainNamesAreKnownAndTrimmed) {
    // Each name must be non-empty and carry no surrounding whitespace.
    for (const Text& name : {UserNameText(), ComputerNameText(), UserDomainText()}) {
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name, Trim(name));
    }
}

TEST(MachineTest, CurrentVersionKeyIsUnderWindowsNt) {
    // Only the NT form of the key is checked, so the test first requires an NT system.
    ASSERT_TRUE(IsWinNT());
    EXPECT_EQ(CurrentVersionKey(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    // The organization may be empty but must carry no surrounding whitespace.
    EXPECT_EQ(GetRegisteredOrganization(), Trim(GetRegisteredOrganization()));
}
