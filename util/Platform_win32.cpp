// Win32 side of the platform seam: the only core file that includes
// <windows.h>. Files are opened with sharing so that a running setup can read
// its own executable and others may still read and write it.
#include "util/Platform.h"

#include <windows.h>

#include <algorithm>

#include "util/Dates.h"
#include "util/Handles.h"

namespace platform {

namespace {

// kInvalid (-1) equals INVALID_HANDLE_VALUE, so a failed CreateFileA and a default File both read
// as invalid.
HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Largest count handed to one ReadFile / WriteFile call.
constexpr size_t kMaxTransfer = 1u << 30;

// ReadFile and WriteFile take a DWORD count; larger requests go in pieces: 3 GiB becomes three 1
// GiB calls.
DWORD TransferSize(size_t n) { return static_cast<DWORD>(std::min(n, kMaxTransfer)); }

bool IsRegularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_TYPE_DISK rules out pipes and character devices such as the console; the attribute test
    // rules out folders.
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A regular file opened for reading with the given sharing; invalid for
// folders, devices and missing files.
HANDLE OpenRegularForReading(const std::string& path, DWORD share) {
    HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A handle that opened but is not a regular file is closed here so it does not leak.
    if (handle != INVALID_HANDLE_VALUE && !IsRegularFile(handle)) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool MoveTo(HANDLE handle, uint64_t offset, DWORD method) {
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, distance, nullptr, method) != 0;
}

bool CurrentPosition(HANDLE handle, LARGE_INTEGER& position) {
    LARGE_INTEGER zero{};
    // Moving zero bytes from the current place reports the position without changing it.
    return SetFilePointerEx(handle, zero, &position, FILE_CURRENT) != 0;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = kInvalid;
    }
    return *this;
}

void File::Close() {
    if (valid()) CloseHandle(AsHandle(handle_));
    handle_ = kInvalid;
}

File File::OpenRead(const std::string& path) {
    // Others may read and write the file meanwhile, but without FILE_SHARE_DELETE they cannot
    // delete or rename it.
    HANDLE handle = OpenRegularForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<intptr_t>(handle));
}

// Without FILE_SHARE_WRITE and FILE_SHARE_DELETE nobody may write, replace,
// rename or delete the file while the handle is open.
File File::OpenReadDenyWrite(const std::string& path) {
    HANDLE handle = OpenRegularForReading(path, FILE_SHARE_READ);
    return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<intptr_t>(handle));
}

File File::Create(const std::string& path) {
    // CREATE_ALWAYS truncates an existing file; FILE_SHARE_READ lets others read it while it is
    // written.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<intptr_t>(handle));
}

File File::CreateNew(const std::string& path, bool) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<intptr_t>(handle));
}

File File::OpenAppend(const std::string& path) {
    // OPEN_ALWAYS opens or creates without truncating; the position starts at 0, so appending
    // needs SeekEnd first.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<intptr_t>(handle));
}

bool File::Size(uint64_t& size) const {
    LARGE_INTEGER value{};
    if (!valid() || !GetFileSizeEx(AsHandle(handle_), &value)) return false;
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

// Reads through OVERLAPPED offsets; on a synchronous handle those move the
// file pointer too, so the sequential position is put back afterwards.
size_t File::ReadAt(uint64_t offset, void* buffer, size_t n) const {
    LARGE_INTEGER saved{};
    // When the position cannot be read it could not be restored, so nothing is read and 0 comes
    // back.
    if (!valid() || !CurrentPosition(AsHandle(handle_), saved)) return 0;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        OVERLAPPED at{};
        const uint64_t position = offset + done;
        // The 64-bit offset is split in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh
        // 1.
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        // A failed call or zero bytes (end of file) ends the loop with the bytes read so far.
        if (!ReadFile(AsHandle(handle_), out + done, TransferSize(n - done), &got, &at) || got == 0) break;
        done += got;
    }
    // Runs whatever the loop did, so Read goes on from where it was; a failure here is not
    // reported.
    SetFilePointerEx(AsHandle(handle_), saved, nullptr, FILE_BEGIN);
    return done;
}

size_t File::Read(void* buffer, size_t n) {
    if (!valid()) return 0;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        DWORD got = 0;
        // Without an OVERLAPPED the read starts at the file pointer and moves it forward.
        if (!ReadFile(AsHandle(handle_), out + done, TransferSize(n - done), &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

bool File::Seek(uint64_t offset) { return valid() && MoveTo(AsHandle(handle_), offset, FILE_BEGIN); }

bool File::SeekEnd() { return valid() && MoveTo(AsHandle(handle_), 0, FILE_END); }

bool File::Write(const void* data, size_t n) {
    if (!valid()) return false;
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        DWORD put = 0;
        // A zero-byte write counts as failure so the loop cannot spin forever.
        if (!WriteFile(AsHandle(handle_), in + done, TransferSize(n - done), &put, nullptr) || put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

// DOS date-times are local time; the file system keeps UTC.
bool File::SetDosTime(uint32_t dosDateTime) {
    FILETIME local{};
    FILETIME utc{};
    // The DOS value carries the date in its high 16 bits and the time in its low 16 bits.
    if (!valid() || !DosDateTimeToFileTime(HIWORD(dosDateTime), LOWORD(dosDateTime), &local) ||
        !LocalFileTimeToFileTime(&local, &utc)) {
        return false;
    }
    // Only the last-write time changes; creation and access times are passed as null and stay.
    return SetFileTime(AsHandle(handle_), nullptr, nullptr, &utc) != 0;
}

bool File::ModifiedDosTime(uint32_t& dosDateTime) const {
    FILETIME utc{};
    FILETIME local{};
    SYSTEMTIME t{};
    if (!valid() || !GetFileTime(AsHandle(handle_), nullptr, nullptr, &utc) ||
        !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) {
        return false;
    }
    dosDateTime = DosDateTimeFromCivil(CivilTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, 0});
    return true;
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES covers a missing path as well as one that cannot be queried.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// Replaces an existing target, as rename does on the native side.
bool RenameFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool MakeFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    WIN32_FIND_DATAA found{};
    // The "\*" pattern matches every entry; the first one is already in found.
    win::FindHandle find(FindFirstFileA((path + "\\*").c_str(), &found));
    if (!find.valid()) return false;
    entries.clear();
    do {
        const std::string name = found.cFileName;
        // continue in a do-while jumps to the condition, so FindNextFileA still advances past "."
        // and "..".
        if (name == "." || name == "..") continue;
        entries.push_back(FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find.get(), &found));
    return true;
}

bool IsLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

std::string UpperText(std::string text) {
    // Converts in place over the given length, so bytes after an embedded null are upper-cased
    // too.
    if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

uint32_t ThreadLocaleId() { return GetThreadLocale(); }

uint32_t ClusterSizeOf(const std::string& path) {
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    // The first three characters name the root: "C:\Program Files\x" gives "C:\"; when the call
    // fails the size is 0.
    const std::string root = path.substr(0, 3);
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters)) {
        return 0;
    }
    // For example 8 sectors per cluster of 512 bytes give 4096.
    return sectorsPerCluster * bytesPerSector;
}

// SetDefaultDllDirectories is looked up: systems without it (before the
// 2011 loader update) still start, and the run-time binding then loads every
// library by its full path in the system folder.
void RestrictLibrarySearch() {
    using SetDefaultDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDirectories = reinterpret_cast<SetDefaultDirectoriesFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    // LOAD_LIBRARY_SEARCH_SYSTEM32 makes the system folder the only default place searched.
    if (setDefaultDirectories != nullptr) setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Where the restriction is missing, at least the current folder goes.
    SetDllDirectoryA("");
}

uint64_t ClockTicks() {
    LARGE_INTEGER count{};
    // Counts ticks of the performance counter, whose rate QueryPerformanceFrequency gives; they
    // are not nanoseconds.
    QueryPerformanceCounter(&count);
    return static_cast<uint64_t>(count.QuadPart);
}

std::string ExecutablePath() {
    char path[MAX_PATH * 2];
    // A null module names the running program; a full buffer means the name may be cut short,
    // which gives an empty path.
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n == 0 || n >= sizeof path ? std::string() : std::string(path, n);
}

}  // namespace platform
