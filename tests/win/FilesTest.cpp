// Tests of the file utilities on real files in a fresh folder per test, and
// of the self-deleting batch file run by the real command interpreter.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/win/TestHelper.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Utils.h"

namespace {

using testing_support::FileExists;
using testing_support::FolderExists;
using testing_support::ScratchFolder;

// Upper limit in milliseconds, 60000 or one minute, for a batch process or helper program to end;
// it also bounds the polling loop at the end of the file, 600 tries of 100 ms.
constexpr DWORD kBatchEndMs = 60000;

// Bytes that are not all alike, so that a misplaced block shows.
Text Pattern(size_t size) {
    Text text(size, '\0');
    // The i/251 term shifts the repeating cycle of i*7 % 256, so equal offsets in different blocks
    // hold different bytes: byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return text;
}

// Largest 0 and offset 0 read the whole file, as the ReadFilePart cases below show.
Text WholeFile(const Text& path) { return ReadFilePart(path, 0, 0); }

bool MakeFile(const Text& path, const Text& content, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    // Created with normal attributes and share mode 0; the wanted attributes are set only after
    // the handle is closed, so a read-only attribute cannot block the write.
    win::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // False if the open fails, WriteFile fails or fewer bytes than the content were written.
    bool ok = file.valid() &&
              WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
              written == content.size();
    file.reset();
    return ok && SetFileAttributesA(path.c_str(), attributes);
}

// Returns 0 when the file cannot be opened or its time read.
uint32_t DosDateOf(const Text& path) {
    win::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME utc, local;
    WORD date = 0, time = 0;
    // The third GetFileTime argument is the last write time, the one WriteTextToFile's date is
    // expected to set.
    if (!file.valid() || !GetFileTime(file.get(), nullptr, nullptr, &utc)) return 0;
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToDosDateTime(&local, &date, &time);
    // DOS date in the high 16 bits and DOS time in the low 16 bits; 1087210874 splits into date
    // 16589 and time 34170.
    return (static_cast<uint32_t>(date) << 16) | time;
}

// Every test works in a folder of its own, which must be gone afterwards.
class FilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after every test, pass or fail, so one test's leftovers never reach the next.
        testing_support::RemoveFolderTree(folder_.path());
        EXPECT_FALSE(FolderExists(folder_.path())) << folder_.path();
    }
    // Full path of a name inside this test's folder.
    Text At(const Text& name) const { return folder_ / name; }

    ScratchFolder folder_{"files"};
};

}  // namespace

// --- sizes and blocks ------------------------------------------------------------

TEST(FilesBlockTest, TransferBlockIsATenthBetween1KiBAnd1MiB) {
    // From these cases: total / divisor, raised to at least 1024 but never above total, then
    // capped at largest; divisor 0 gives the total. For example, 5000 / 10 = 500 is raised to
    // 1024, 20971520 / 10 = 2097152 is capped to 1048576, and 3000000 / 3 = 1000000 is capped to
    // 100000.
    const struct {
        uint64_t total, largest, divisor, expected;
    } cases[] = {
        {5000, 1048576, 10, 1024},       {500, 1048576, 10, 500},     {20971520, 1048576, 10, 1048576},
        {5242880, 1048576, 10, 524288},  {10240, 1048576, 10, 1024},  {10250, 1048576, 10, 1025},
        {0, 1048576, 10, 0},             {5000, 1048576, 0, 5000},    {3000000, 100000, 3, 100000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferBlockSize(c.total, c.largest, c.divisor), c.expected)
            << c.total << " / " << c.divisor << " up to " << c.largest;
    }
}

TEST(FilesDiskTest, FreeSpaceIsAskedForTheFirstFolderThenTheRoot) {
    // Forward slashes come back as backslashes. Only the root upper-cases the drive letter. A UNC
    // root keeps server and share, and a relative path has no root.
    const struct {
        const char* path;
        const char* firstFolder;
        const char* root;
    } cases[] = {
        {"C:\\Apps\\Sub", "C:\\Apps", "C:\\"},
        {"c:/apps/sub/deeper", "c:\\apps", "C:\\"},
        {"C:\\Apps", "C:\\Apps", "C:\\"},
        {"C:\\Apps\\", "C:\\Apps", "C:\\"},
        {"C:\\", "C:\\", "C:\\"},
        {"\\\\server\\share\\dir\\sub", "\\\\server\\share\\dir", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share\\"},
        {"\\Apps\\Sub", "\\Apps", "\\"},
        {"Apps\\Sub", "Apps", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstFolderOf(c.path), c.firstFolder) << c.path;
        EXPECT_EQ(DiskRootOf(c.path), c.root) << c.path;
    }
}

TEST(FilesDiskTest, FreeBytesOfRealAndBogusDrives) {
    // An empty path is answered for the current folder's disk.
    EXPECT_GT(DiskFreeBytes(TempFolder(false)), 0.0);
    EXPECT_GT(DiskFreeBytes(""), 0.0);  // the current folder's disk
    // A folder that does not exist is answered for its drive.
    EXPECT_GT(DiskFreeBytes(TempFolder(false).substr(0, 3) + "no such folder\\below"), 0.0);
    // Bit n of the mask stands for drive letter 'A' + n; the loop walks down from Z to find a
    // letter no drive uses, stopping at D.
    DWORD drives = GetLogicalDrives();
    char unused = 'Z';
    while (unused > 'D' && (drives & (1u << (unused - 'A'))) != 0) --unused;
    ASSERT_GT(unused, 'D') << "every drive letter is in use";
    EXPECT_EQ(DiskFreeBytes(Text(1, unused) + ":\\Apps\\Sub"), 0.0);
}

TEST(FilesDiskTest, EjectOfAFixedDiskOrNoDriveFailsWithoutTrace) {
    // Collects whatever trace output is written during the test; it must stay empty, so a failing
    // eject writes no trace.
    testing_support::TraceCollector viewer;
    ASSERT_TRUE(viewer.valid());
    TTrace trace;
    // A fixed disk, a path whose drive letter is not a letter, and an empty path.
    for (const Text& path : {TempFolder(false), Text("1:\\x"), Text("")}) {
        EXPECT_FALSE(EjectCD(trace, path)) << path;
    }
    EXPECT_EQ(viewer.text(), "");
}

TEST_F(FilesTest, SizesAndPositions) {
    const Text path = At("three hundred.bin");
    ASSERT_TRUE(MakeFile(path, Pattern(300)));
    EXPECT_EQ(FileSizeByName(path), 300u);
    // A wildcard is answered with the size of its match; a missing file gives 0.
    EXPECT_EQ(FileSizeByName(At("*.bin")), 300u);
    EXPECT_EQ(FileSizeByName(At("missing.bin")), 0u);

    win::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(FileSizeOfHandle(file.get()), 300u);
    EXPECT_EQ(SeekFile(file.get(), 0, FILE_END), 300u);
    EXPECT_EQ(SeekFile(file.get(), 10, FILE_BEGIN), 10u);
    // Moves back from 10 to 6; the next move of -7 would reach -1, so it fails with kSeekFailed.
    EXPECT_EQ(SeekFile(file.get(), -4, FILE_CURRENT), 6u);
    EXPECT_EQ(SeekFile(file.get(), -7, FILE_CURRENT), kSeekFailed);
    EXPECT_EQ(SeekFile(file.get(), 5000, FILE_BEGIN), 5000u);  // past the end is allowed
}

// --- reading and writing ------------------------------------------------------------

TEST_F(FilesTest, ReadFilePartKeepsToOffsetAndLimit) {
    const Text path = At("part.bin");
    const Text content = Pattern(300);
    ASSERT_TRUE(MakeFile(path, content));
    const struct {
        uint32_t largest;
        uint64_t offset;
        size_t from, length;
    } cases[] = {
        {1000, 0, 0, 300}, {0, 0, 0, 300},    {100, 0, 0, 100},  {0, 250, 250, 50}, {100, 250, 250, 50},
        {10, 295, 295, 5}, {1, 299, 299, 1},  {0, 300, 0, 0},    {0, 301, 0, 0},    {5, uint64_t{1} << 40, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFilePart(path, c.largest, c.offset), content.substr(c.from, c.length))
            << "largest " << c.largest << ", offset " << c.offset;
    }
    EXPECT_EQ(ReadFilePart(At("missing.bin"), 0, 0), "");
}

TEST_F(FilesTest, ReadFilePartReadsAFileThatAnotherWriterHolds) {
    const Text path = At("held.bin");
    ASSERT_TRUE(MakeFile(path, "held open"));
    // The writer shares reading and writing, so ReadFilePart must open with a share mode that
    // tolerates a writer; bytes 5 to 8 of "held open" are "open".
    win::FileHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    EXPECT_EQ(ReadFilePart(path, 4, 5), "open");
}

TEST_F(FilesTest, LargeTextsAreWrittenWholeInBlocks) {
    // Sizes around the 1 MiB threshold and ones whose last block is short.
    for (size_t size : {size_t{1048576}, size_t{1048577}, size_t{3 * 1048576 + 3}, size_t{12 * 1048576 + 5}}) {
        const Text path = At("large.bin");
        const Text text = Pattern(size);
        ASSERT_FALSE(WriteTextToFile(path, text, 0, false).failed()) << size;
        EXPECT_EQ(FileSizeByName(path), size);
        // Compared with == so a failure does not print megabytes of text.
        EXPECT_TRUE(WholeFile(path) == text) << size;
    }
}

TEST_F(FilesTest, WriteReplacesAndAppendExtends) {
    const Text path = At("text.txt");
    ASSERT_FALSE(WriteTextToFile(path, "a much longer old content", 0, false).failed());
    // The shorter text must leave nothing of the longer old content behind.
    EXPECT_FALSE(WriteTextToFile(path, "new", 0, false).failed());
    EXPECT_EQ(WholeFile(path), "new");
    EXPECT_FALSE(WriteTextToFile(path, " and more", 0, true).failed());
    EXPECT_EQ(WholeFile(path), "new and more");
    const Text fresh = At("fresh.txt");
    // Appending to a file that does not exist creates it.
    EXPECT_FALSE(WriteTextToFile(fresh, "made by append", 0, true).failed());
    EXPECT_EQ(WholeFile(fresh), "made by append");
    const Text large = Pattern(2 * 1048576 + 17);
    // An append of more than 2 MiB goes through the block-wise write and must follow the old
    // content.
    EXPECT_FALSE(WriteTextToFile(fresh, large, 0, true).failed());
    EXPECT_TRUE(WholeFile(fresh) == "made by append" + large);
}

TEST_F(FilesTest, WriteSetsTheDosDateWhenGiven) {
    // Date 16589 and time 34170 in the DOS layout: year 1980 + 32, month 6, day 13, and 16:43 with
    // 26 two-second units.
    const uint32_t date = 1087210874u;  // 13 June 2012 16:43:52
    const Text path = At("dated.txt");
    ASSERT_FALSE(WriteTextToFile(path, "x", date, false).failed());
    EXPECT_EQ(DosDateOf(path), date);
    // An append over 2 MiB must also end with the given date set.
    ASSERT_FALSE(WriteTextToFile(path, Pattern(1048576 * 2), date, true).failed());
    EXPECT_EQ(DosDateOf(path), date);
    // A date of 0 leaves the write time of the moment, so it differs from the fixed date.
    ASSERT_FALSE(WriteTextToFile(path, "y", 0, false).failed());
    EXPECT_NE(DosDateOf(path), date);
}

TEST_F(FilesTest, WriteWhereTheFileCannotBeOpenedFailsAndKeepsTheOld) {
    // Neither replace nor append creates a missing folder.
    EXPECT_TRUE(WriteTextToFile(At("missing folder\\file.txt"), "x", 0, false).failed());
    EXPECT_TRUE(WriteTextToFile(At("missing folder\\file.txt"), "x", 0, true).failed());
    const Text path = At("locked.txt");
    ASSERT_TRUE(MakeFile(path, "kept"));
    {
        // Share mode 0 keeps every other open out until this block ends and the handle closes.
        win::FileHandle exclusive(
            CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(exclusive.valid());
        EXPECT_TRUE(WriteTextToFile(path, "lost", 0, true).failed());
        EXPECT_TRUE(WriteTextToFile(path, "lost", 0, false).failed());
    }
    // Neither refused write touched the content.
    EXPECT_EQ(WholeFile(path), "kept");
}

// --- deleting ------------------------------------------------------------------------

TEST_F(FilesTest, DeleteFilesTakesEveryMatchAndClearsAttributesWhenAsked) {
    ASSERT_TRUE(MakeFile(At("a.tmp"), "a"));
    ASSERT_TRUE(MakeFile(At("hidden.tmp"), "h", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MakeFile(At("system.tmp"), "s", FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(MakeFile(At("readonly.tmp"), "r", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(At("keep.txt"), "k"));

    // Hidden and system files go even when attributes are not cleared.
    EXPECT_TRUE(DeleteFiles(At("*.tmp"), false));
    EXPECT_FALSE(FileExists(At("a.tmp")));
    EXPECT_FALSE(FileExists(At("hidden.tmp")));
    EXPECT_FALSE(FileExists(At("system.tmp")));
    EXPECT_TRUE(FileExists(At("readonly.tmp")));  // not asked to clear its attribute

    EXPECT_TRUE(DeleteFiles(At("*.tmp"), true));
    EXPECT_FALSE(FileExists(At("readonly.tmp")));
    EXPECT_TRUE(FileExists(At("keep.txt")));
    // False when no file matches the pattern.
    EXPECT_FALSE(DeleteFiles(At("*.tmp"), true));  // nothing matches any more
}

TEST_F(FilesTest, DeleteTreeRemovesNestedFoldersWithReadOnlyFiles) {
    const Text tree = At("tree");
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\sub\\deeper").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\hidden").c_str(), nullptr));
    // A hidden folder must be entered and removed like any other.
    SetFileAttributesA((tree + "\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(MakeFile(tree + "\\top.txt", "t"));
    ASSERT_TRUE(MakeFile(tree + "\\sub\\deeper\\readonly.txt", "r", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(tree + "\\hidden\\file.txt", "h", FILE_ATTRIBUTE_HIDDEN));

    // The walk carries on past the failure: top.txt is gone although the call is false.
    EXPECT_FALSE(DeleteTree(tree, false));  // the read-only file holds its folder
    EXPECT_TRUE(FileExists(tree + "\\sub\\deeper\\readonly.txt"));
    EXPECT_FALSE(FileExists(tree + "\\top.txt"));
    // A trailing backslash on the folder path is accepted.
    EXPECT_TRUE(DeleteTree(tree + "\\", true));
    EXPECT_FALSE(FolderExists(tree));
}

TEST_F(FilesTest, DeleteTreeOfNothingIsFalse) {
    EXPECT_FALSE(DeleteTree(At("never made"), true));
    // An empty path is false too, and must not touch the current folder.
    EXPECT_FALSE(DeleteTree("", true));
}

TEST_F(FilesTest, DeleteTreeKeepsAFolderWithAFileHeldOpen) {
    const Text tree = At("held");
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
    ASSERT_TRUE(MakeFile(tree + "\\held.txt", "h"));
    ASSERT_TRUE(MakeFile(tree + "\\free.txt", "f"));
    {
        win::FileHandle held(
            CreateFileA((tree + "\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid());
        // The free file is deleted, but the held one keeps its folder, so the result is false.
        EXPECT_FALSE(DeleteTree(tree, true));
        EXPECT_TRUE(FolderExists(tree));
        EXPECT_TRUE(FileExists(tree + "\\held.txt"));
        EXPECT_FALSE(FileExists(tree + "\\free.txt"));
    }
    // With the handle closed by the block's end, a second call removes everything.
    EXPECT_TRUE(DeleteTree(tree, true));
}

// --- the self-deleting batch file -------------------------------------------------

TEST(DeleteMySelfBatchTest, LinesWithAndWithoutFolderRemoval) {
    // Percent signs are doubled because the command interpreter expands %. The loop gives up after
    // the given number of tries, 7 here. The ping of two echoes makes a pause between tries.
    const Text loop =
        "@ECHO OFF\r\n"
        "SET TRIES=0\r\n"
        ":START\r\n"
        "DEL \"C:\\Prog Files\\100%%\\setup.exe\"\r\n"
        "IF NOT exist \"C:\\Prog Files\\100%%\\setup.exe\" GOTO GONE\r\n"
        "SET /A TRIES+=1\r\n"
        "IF %TRIES% GEQ 7 GOTO GONE\r\n"
        "ping -n 2 127.0.0.1 >nul\r\n"
        "GOTO START\r\n"
        ":GONE\r\n";
    // RD without /S removes only an empty folder, so it fails quietly while the file remains.
    const Text removeFolder = "RD \"C:\\Prog Files\\100%%\"\r\n";
    // The batch deletes itself as its last line.
    const Text removeBatch = "DEL \"C:\\Temp\\_DEL_ME_.BAT\"\r\n";
    const Text exe = "C:\\Prog Files\\100%\\setup.exe";
    EXPECT_EQ(SelfDeleteBatchText(exe, "C:\\Temp\\_DEL_ME_.BAT", true, 7), loop + removeFolder + removeBatch);
    EXPECT_EQ(SelfDeleteBatchText(exe, "C:\\Temp\\_DEL_ME_.BAT", false, 7), loop + removeBatch);
}

// The batch file run by the command interpreter, on a file that stands for
// the executable.
class DeleteMySelfRunTest : public FilesTest {
protected:
    // Runs the batch file and waits for its end; false when it did not end.
    static bool RunBatch(const Text& batch) {
        // The quotes keep a path with blanks as one argument; the buffer is passed as writable
        // memory because CreateProcessA may change it.
        Text commandLine = "cmd.exe /c \"" + batch + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &started))
            return false;
        // Both handles are wrapped so they are closed on return, whether or not the wait succeeds.
        win::KernelHandle process(started.hProcess);
        win::KernelHandle thread(started.hThread);
        // False also when the batch runs longer than kBatchEndMs.
        return WaitForSingleObject(process.get(), kBatchEndMs) == WAIT_OBJECT_0;
    }
};

TEST_F(DeleteMySelfRunTest, GivesUpOnAFileThatStaysAndStillRemovesItself) {
    const Text target = At("running.exe");
    const Text batch = At(kSelfDeleteBatchName);
    ASSERT_TRUE(MakeFile(target, "still running"));
    // Share mode 0 makes every DEL in the batch fail, so only the try limit of 3 ends the loop.
    win::FileHandle held(CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    ASSERT_TRUE(WriteSelfDeleteBatch(batch, target, true, 3));
    EXPECT_TRUE(RunBatch(batch));
    EXPECT_TRUE(FileExists(target));
    // RD fails on the test folder, which still holds the target.
    EXPECT_TRUE(FolderExists(folder_.path()));  // the folder still holds the file
    EXPECT_FALSE(FileExists(batch));
}

TEST_F(DeleteMySelfRunTest, DeletesTheFileItsFolderAndItself) {
    // A folder name with blanks, a percent sign and a character outside ASCII
    // (o with diaeresis in the ANSI code page).
    const Text programFolder = At("100% sch\xF6n");
    const Text target = programFolder + "\\ended.exe";
    const Text batch = At(kSelfDeleteBatchName);
    ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
    ASSERT_TRUE(MakeFile(target, "ended"));
    ASSERT_TRUE(WriteSelfDeleteBatch(batch, target, true, 3));
    // The batch lives outside programFolder, which lets RD remove the emptied folder.
    EXPECT_TRUE(RunBatch(batch));
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FolderExists(programFolder));
    EXPECT_FALSE(FileExists(batch));
}

TEST_F(DeleteMySelfRunTest, AProgramDeletesItselfAndItsFolderAfterItsEnd) {
    const Text programFolder = At("self deleting");
    const Text program = programFolder + "\\helper.exe";
    ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
    ASSERT_TRUE(testing_support::CopyTestProgram(program));
    // The helper, given "deleteme", is expected to write the batch to the temporary folder, start
    // it and exit with 0.
    testing_support::Helper helper(program, "deleteme");
    DWORD exitCode = 1;
    ASSERT_TRUE(helper.Ended(kBatchEndMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    const Text batch = TempFolder(true) + kSelfDeleteBatchName;
    // The batch file ends on its own: poll until everything it deletes is gone.
    for (int tries = 0; tries < 600 && (FolderExists(programFolder) || FileExists(batch)); ++tries) Sleep(100);
    EXPECT_FALSE(FileExists(program));
    EXPECT_FALSE(FolderExists(programFolder));
    EXPECT_FALSE(FileExists(batch));
}
