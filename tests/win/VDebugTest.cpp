// The trace output's viewer protocol, file appends and the stub log, against
// a real viewer window and real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "util/Files.h"
#include "util/TraceFormat.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

// Points at the running ViewerTest's vector. FakeViewerProc records only while it is set, and
// TearDown clears it, so a trace message that arrives outside a viewer test goes to
// DefWindowProcA.
std::vector<std::pair<WPARAM, Text>>* g_received = nullptr;
// Set in SetUp from the same name the trace uses. RegisterWindowMessageA returns the same number
// for the same name, so this matches the message the trace sends.
UINT g_traceMessage = 0;

// Records each trace message as the pair (wParam, atom text) and returns 0. Every other message
// goes to the default procedure, which CreateWindowA needs.
LRESULT CALLBACK FakeViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == g_traceMessage && g_received) {
        // Global atom names are at most 255 characters, so this zeroed 256-byte buffer always
        // keeps a terminator.
        char text[256] = {};
        // The atom is read here, while the send is still in progress; the first test checks that
        // the atom is gone once the send returns.
        GlobalGetAtomNameA(static_cast<ATOM>(lParam), text, sizeof(text));
        g_received->emplace_back(wParam, text);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A viewer window of class ".VDebug." in this process; SendMessage from the
// same thread reaches its procedure directly.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_traceMessage = RegisterWindowMessageA(trace::kViewerMessage);
        g_received = &received_;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FakeViewerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = trace::kViewerClass;
        // RegisterClassA fails when the class name is already registered in the process. TearDown
        // unregisters it so that the next test can register it again.
        ASSERT_NE(RegisterClassA(&wc), 0);
        // A zero-size window that is never shown; only its class name and its procedure matter.
        window_ = CreateWindowA(trace::kViewerClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The window is destroyed first, because UnregisterClassA fails while a window of the
        // class still exists.
        DestroyWindow(window_);
        UnregisterClassA(trace::kViewerClass, GetModuleHandleA(nullptr));
        g_received = nullptr;
    }
    std::vector<std::pair<WPARAM, Text>> received_;
    HWND window_ = nullptr;
};

// The whole line fits in one chunk, so exactly one message arrives, and its wParam is 1.
TEST_F(ViewerTest, EachChunkArrivesAsAnAtomWithTheSourceNumber) {
    TTrace trace;
    trace.Line() << 42 << " ==== STUB START ====> " << "cmd" << "<" << trace::endl;
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].first, 1u);
    EXPECT_EQ(received_[0].second, "42 ==== STUB START ====> cmd<\n");
    // The atom is gone once the send has returned.
    EXPECT_EQ(GlobalFindAtomA("42 ==== STUB START ====> cmd<\n"), 0);
}

// 300 characters plus the "\n" make 301: two chunks of 128 leave 45, which is 44 'q' followed by
// the newline.
TEST_F(ViewerTest, LongLineArrivesAsThreeMessages) {
    TTrace trace;
    trace.Line() << Text(300, 'q') << trace::endl;
    ASSERT_EQ(received_.size(), 3u);
    EXPECT_EQ(received_[0].second.size(), 128u);
    EXPECT_EQ(received_[1].second.size(), 128u);
    EXPECT_EQ(received_[2].second, Text(44, 'q') + "\n");
}

// No fixture here, so the assertion ends the test if some other window of the viewer class exists,
// before anything is traced.
TEST(TraceWithoutViewer, ChunksAreDroppedQuietly) {
    ASSERT_EQ(FindWindowA(trace::kViewerClass, nullptr), nullptr);
    TTrace trace;
    trace.Line() << "nobody listens" << trace::endl;  // must neither block nor fail
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[MAX_PATH];
        // With a unique value of 0, GetTempFileNameA creates an empty file under a fresh name.
        // Deleting it leaves only the free name, so the first append has to create the file
        // itself.
        GetTempFileNameA(TempFolder(false).c_str(), "vdt", 0, name);
        path_ = name;
        DeleteFileA(path_.c_str());
    }
    void TearDown() override { DeleteFileA(path_.c_str()); }
    // Binary mode returns "\r\n" exactly as written, with no newline translation.
    Text Read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Text path_;
};

TEST_F(FileTest, AppendCreatesThenAppends) {
    EXPECT_FALSE(AppendTextToFile(path_, "one\r\n", 0).failed());
    EXPECT_FALSE(AppendTextToFile(path_, "two\r\n", 0).failed());
    EXPECT_EQ(Read(), "one\r\ntwo\r\n");
}

TEST_F(FileTest, AppendSetsTheDosDate) {
    ASSERT_FALSE(AppendTextToFile(path_, "x", 1087210874u).failed());  // 13 June 2012 16:43:52
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME utc, local;
    GetFileTime(file, nullptr, nullptr, &utc);
    CloseHandle(file);
    // The file's UTC time is converted to local time before packing, so the round trip holds only
    // if the append applies the stamp as local time.
    FileTimeToLocalFileTime(&utc, &local);
    WORD date = 0, time = 0;
    FileTimeToDosDateTime(&local, &date, &time);
    // FileTimeToDosDateTime gives the date and the time separately; this puts the date in the high
    // word and the time in the low word, the layout of the value passed to the append.
    EXPECT_EQ((static_cast<uint32_t>(date) << 16) | time, 1087210874u);
}

TEST_F(FileTest, AppendToAFolderThatDoesNotExistFails) {
    // SetUp deleted the temp file, so its name also fails as a folder and the path cannot be
    // created.
    EXPECT_TRUE(AppendTextToFile(path_ + "\\missing\\file.txt", "x", 0).failed());
}

TEST_F(FileTest, AppendWhileAnotherHolderLocksTheFileLosesNothing) {
    ASSERT_FALSE(AppendTextToFile(path_, "kept", 0).failed());
    // A share mode of 0 denies every other open while this handle is held, so the next append
    // cannot open the file.
    HANDLE exclusive = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(AppendTextToFile(path_, "lost", 0).failed());
    CloseHandle(exclusive);
    EXPECT_EQ(Read(), "kept");  // never truncated by a failed open
}

TEST(StubLogTest, WritesOnlyWhenEnabled) {
    // The expected name is the own folder, then "X_", then OwnExePath(true), then ".log".
    const Text log = trace::StubLogPathFor(OwnExePath(false));
    EXPECT_EQ(log, OwnFolder(true) + "X_" + OwnExePath(true) + ".log");
    DeleteFileA(log.c_str());
    TTrace trace;
    trace.StubLog("not written");
    EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(trace.StubLogEnabled());
    trace.EnableStubLog(log, " X ");
    EXPECT_EQ(trace.StubLogFileName(), log);
    trace.StubLog("hello");
    std::ifstream in(log, std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(log.c_str());
    ASSERT_GE(line.size(), 26u);
    const std::string tail = " X hello\r\n";
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    // The timestamp keeps the system's date separator at index 2 and its time separator at index
    // 11.
    EXPECT_EQ(line[2], DateSeparator());
    EXPECT_EQ(line[11], TimeSeparator());
    // 17 + 1 + 5 + 10 = 33 characters in all.
    EXPECT_EQ(line.size(), 17 + 1 + 5 + tail.size()) << line;  // stamp, blank, thread id in 5
}

}  // namespace
