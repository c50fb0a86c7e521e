// File operations shared by the modules: parts and wholes of files, sizes,
// free disk space, deleting, ejecting a CD and deleting the program itself.
#include "util/Files.h"

#include <winioctl.h>

#include <algorithm>
#include <vector>

#include "util/BlockCopy.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Utils.h"
#include "util/VDebug.h"

namespace {

constexpr uint64_t kSmallestTransferBlock = 1024;

// The block in which n bytes are moved: all at once up to the largest block.
size_t BlockFor(uint64_t n) {
    return static_cast<size_t>(
        n > kLargestTransferBlock ? TransferBlockSize(n, kLargestTransferBlock, kTransferDivisor) : n);
}

// The names of the folder entries the pattern matches, files or folders
// (without "." and "..").
enum class EntryKind { File, Folder, Link };

// A folder entry that is a junction or a symbolic link to a folder is the
// link, not the folder it leads to.
EntryKind KindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EntryKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

// The names of the folder entries of the kind that the pattern matches
// (without "." and "..").
std::vector<Text> FindNames(const Text& pattern, EntryKind kind) {
    std::vector<Text> names;
    WIN32_FIND_DATAA found;
    win::FindHandle find(FindFirstFileA(pattern.c_str(), &found));
    if (!find.valid()) return names;
    do {
        Text name = found.cFileName;
        if (KindOf(found.dwFileAttributes) == kind && name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find.get(), &found));
    return names;
}

using FreeSpaceQuery = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

FreeSpaceQuery ExtendedFreeSpaceQuery() {
    static const FreeSpaceQuery query = BindProc<FreeSpaceQuery>("kernel32.dll", "GetDiskFreeSpaceExA");
    return query;
}

const char* PathOrCurrent(const Text& path) { return path.empty() ? nullptr : path.c_str(); }

bool AvailableBytes(FreeSpaceQuery query, const Text& path, double& bytes) {
    ULARGE_INTEGER available, total, free;
    if (!query(PathOrCurrent(path), &available, &total, &free)) return false;
    bytes = static_cast<double>(available.QuadPart);
    return true;
}

double FreeBytesByClusters(const Text& root) {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(PathOrCurrent(root), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return 0;
    return static_cast<double>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

bool HasDriveLetter(const Text& path) { return path.size() >= 2 && path[1] == ':'; }

// Length of the root of a backslashed path: "X:\" (3), "\\server\share\"
// (with its backslash), "\" (1), 0 for a relative path.
size_t RootLength(const Text& path) {
    if (StartsWith("\\\\", path, false)) {
        size_t server = path.find('\\', 2);
        size_t share = server == Text::npos ? Text::npos : path.find('\\', server + 1);
        return share == Text::npos ? path.size() : share + 1;
    }
    if (HasDriveLetter(path)) return std::min<size_t>(3, path.size());
    return StartsWith("\\", path, false) ? 1 : 0;
}

HANDLE OpenDevice(const Text& device, DWORD access) {
    return CreateFileA(device.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

unsigned HandleNumber(HANDLE handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

bool IsCdRomLetter(char letter) {
    if (letter < 'A' || letter > 'Z') return false;
    const char root[] = {letter, ':', '\\', 0};
    return GetDriveTypeA(root) == DRIVE_CDROM;
}

// The text in the OEM code page, in which the command interpreter reads
// batch files; empty when it cannot be converted.
Text OemText(const Text& text) {
    Text oem(text.size(), '\0');
    if (!text.empty() && !CharToOemBuffA(text.data(), &oem[0], static_cast<DWORD>(text.size()))) return Text();
    return oem;
}

// Runs the batch file by its name in its folder, through the system's own
// command interpreter named by its full path: no path is parsed out of a
// command line.
void StartBatch(TTrace& out, const Text& folder, const Text& name) {
    const Text interpreter = SystemFolder(true) + "cmd.exe";
    Text command = "cmd.exe /c " + name;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(interpreter.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        RemoveBackslash(folder).c_str(), &startup, &started)) {
        out.PidLine() << " DeleteMySelf: " << interpreter
                      << " did not start: " << LastErrorText() << trace::endl;
        return;
    }
    const win::ProcessInformation batch(started);
}

// The system deletes the file (and the folder, once empty) when it starts
// next; a user without the right to ask for that keeps them.
void DeleteAtNextStart(TTrace& out, const Text& exe, bool removeFolder) {
    const bool file = MoveFileExA(exe.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    const Text folder = RemoveBackslash(FolderPart(exe));
    const bool folderToo = removeFolder && MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    out.PidLine() << " DeleteMySelf: no batch file for " << exe << "; left to the next start: "
                  << (file ? "yes" : "no") << (removeFolder ? (folderToo ? ", folder too" : ", folder not") : "")
            << trace::endl;
}

// Percent signs in batch text start variables; doubled they stand for
// themselves.
Text BatchQuoted(const Text& path) { return "\"" + ReplaceAll(path, "%", "%%") + "\""; }

}  // namespace

// --- sizes and positions ------------------------------------------------------

uint64_t SeekFile(HANDLE file, int64_t distance, DWORD origin) {
    LARGE_INTEGER move, position;
    move.QuadPart = distance;
    if (!SetFilePointerEx(file, move, &position, origin)) return kSeekFailed;
    return static_cast<uint64_t>(position.QuadPart);
}

uint64_t FileSizeByName(const Text& path) {
    WIN32_FIND_DATAA found;
    win::FindHandle find(FindFirstFileA(path.c_str(), &found));
    if (!find.valid()) return 0;
    return (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

uint64_t FileSizeOfHandle(HANDLE file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

uint64_t TransferBlockSize(uint64_t total, uint64_t largest, uint64_t divisor) {
    uint64_t block = total / std::max<uint64_t>(divisor, 1);
    if (block <= kSmallestTransferBlock) return std::min(kSmallestTransferBlock, total);
    return std::min(block, largest);
}

// --- reading and writing -------------------------------------------------------

Text ReadFilePart(const Text& path, uint32_t largest, uint64_t offset) {
    const platform::File file = platform::File::OpenRead(path);
    uint64_t size = 0;
    if (!file.valid() || !file.Size(size) || offset >= size) return Text();
    uint64_t n = size - offset;
    if (largest != 0) n = std::min<uint64_t>(n, largest);
    // More than a text read whole may hold reads as a failure.
    if (n > kMaxWholeRead) return Text();
    Text part(static_cast<size_t>(n), '\0');
    if (!ReadInBlocks(file, offset, part.size(), &part[0], BlockFor(n), nullptr)) return Text();
    return part;
}

TFailure WriteTextToFile(const Text& path, const Text& text, uint32_t dosDateTime, bool append) {
    platform::File file = append ? platform::File::OpenAppend(path) : platform::File::Create(path);
    if (!file.valid()) return Failure(FailureCode::FileNotOpened, path, GetLastError());
    if ((append && !file.SeekEnd()) || !WriteInBlocks(file, text.data(), text.size(), BlockFor(text.size()), nullptr))
        return Failure(FailureCode::FileNotWritten, path, GetLastError());
    if (dosDateTime != 0) file.SetDosTime(dosDateTime);
    return TFailure();
}

TFailure AppendTextToFile(const Text& path, const Text& text, uint32_t dosDateTime) {
    return WriteTextToFile(path, text, dosDateTime, true);
}

// --- disks ------------------------------------------------------------------------

Text FirstFolderOf(const Text& path) {
    Text backslashed = ReplaceChar(path, '/', '\\');
    size_t end = backslashed.find('\\', RootLength(backslashed));
    return end == Text::npos ? backslashed : backslashed.substr(0, end);
}

Text DiskRootOf(const Text& path) {
    Text backslashed = ReplaceChar(path, '/', '\\');
    size_t root = RootLength(backslashed);
    if (root == 0) return Text();
    if (HasDriveLetter(backslashed)) return UpperText(backslashed.substr(0, 1)) + ":\\";
    return SetBackslash(backslashed.substr(0, root), true);
}

double DiskFreeBytes(const Text& path) {
    Text root = DiskRootOf(path);
    FreeSpaceQuery query = ExtendedFreeSpaceQuery();
    if (query == nullptr) return FreeBytesByClusters(root);
    double bytes = 0;
    if (AvailableBytes(query, FirstFolderOf(path), bytes) || AvailableBytes(query, root, bytes)) return bytes;
    return 0;
}

bool EjectCD(TTrace& out, const Text& path) {
    char letter = UpperText(path.substr(0, 1)).c_str()[0];
    if (!IsCdRomLetter(letter)) return false;
    const Text device = Text("\\\\.\\") + letter + ":";
    win::FileHandle drive(OpenDevice(device, GENERIC_READ | GENERIC_WRITE));
    out.Line() << "EjectCD-2: " << device << " " << HandleNumber(drive.get()) << trace::endl;
    if (!drive.valid()) {
        drive.reset(OpenDevice(device, GENERIC_READ));
        out.Line() << "EjectCD-3: " << device << " " << HandleNumber(drive.get()) << trace::endl;
    }
    if (!drive.valid()) return false;
    DWORD returned = 0;
    return DeviceIoControl(drive.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
}

// --- deleting -----------------------------------------------------------------------

std::vector<Text> FileNamesMatching(const Text& mask) { return FindNames(mask, EntryKind::File); }

bool DeleteFiles(const Text& mask, bool clearAttributes) {
    const Text folder = FolderPart(mask);
    std::vector<Text> names = FindNames(mask, EntryKind::File);
    for (const Text& name : names) {
        const Text file = folder + name;
        if (clearAttributes) SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
    }
    return !names.empty();
}

bool DeleteTree(const Text& folder, bool clearAttributes) {
    if (folder.empty()) return false;
    const Text base = RemoveBackslash(folder);
    bool existed = platform::FolderExists(base);
    // A link is removed as a link; what it leads to is never entered.
    if (IsLinkedFolder(base)) return RemoveDirectoryA(base.c_str()) != 0 && existed;
    DeleteFiles(base + "\\*.*", clearAttributes);
    for (const Text& name : FindNames(base + "\\*.*", EntryKind::Link)) RemoveDirectoryA((base + "\\" + name).c_str());
    for (const Text& name : FindNames(base + "\\*.*", EntryKind::Folder)) {
        const Text sub = base + "\\" + name;
        DeleteTree(sub, clearAttributes);
        RemoveDirectoryA(sub.c_str());
    }
    RemoveDirectoryA(base.c_str());
    return existed && !platform::FolderExists(base);
}

Text LongFullPath(const Text& path) {
    char full[MAX_PATH * 2] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return path;
    char longPath[MAX_PATH * 2] = {};
    const DWORD m = GetLongPathNameA(full, longPath, sizeof longPath);
    return m == 0 || m >= sizeof longPath ? Text(full, n) : Text(longPath, m);
}

bool IsLinkedFolder(const Text& path) {
    const DWORD attributes = GetFileAttributesA(RemoveBackslash(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && KindOf(attributes) == EntryKind::Link;
}

bool IsPlainFolder(const Text& path) {
    const DWORD attributes = GetFileAttributesA(RemoveBackslash(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && KindOf(attributes) == EntryKind::Folder;
}

bool SameFile(const platform::File& file, const Text& path) {
    const platform::File other = platform::File::OpenRead(path);
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return file.valid() && other.valid() &&
           GetFileInformationByHandle(reinterpret_cast<HANDLE>(file.NativeHandle()), &a) &&
           GetFileInformationByHandle(reinterpret_cast<HANDLE>(other.NativeHandle()), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

Text SelfDeleteBatchText(const Text& exePath, const Text& batchPath, bool removeFolder, int tries) {
    const Text exe = BatchQuoted(exePath);
    // Appended in place: an array of lines made every line, then a copy with its end.
    Text text = "@ECHO OFF\r\nSET TRIES=0\r\n:START\r\n";
    text += "DEL " + exe + "\r\n";
    text += "IF NOT exist " + exe + " GOTO GONE\r\n";
    text += "SET /A TRIES+=1\r\n";
    text += "IF %TRIES% GEQ " + IntText(tries) + " GOTO GONE\r\n";
    // About a second between tries: two echo requests a second apart
    // ("timeout" is missing from older systems and needs a console).
    text += "ping -n 2 127.0.0.1 >nul\r\nGOTO START\r\n:GONE\r\n";
    if (removeFolder) text += "RD " + BatchQuoted(RemoveBackslash(FolderPart(exePath))) + "\r\n";
    text += "DEL " + BatchQuoted(batchPath) + "\r\n";
    return text;
}

bool WriteSelfDeleteBatch(const Text& batchPath, const Text& exePath, bool removeFolder, int tries) {
    for (const Text* path : {&exePath, &batchPath}) {
        if (!SafeInBatchQuotes(*path, OemText(*path))) return false;
    }
    const Text oem = OemText(SelfDeleteBatchText(exePath, batchPath, removeFolder, tries));
    return !oem.empty() && !WriteTextToFile(batchPath, oem, 0, false).failed();
}

void DeleteMySelf(TTrace& out, const Text& exe, bool removeFolder) {
    const Text temp = TempFolder(true);
    if (temp.empty() || exe.empty()) return;
    const Text batch = temp + kSelfDeleteBatchName;
    // The process must not hold the folder that the batch file removes.
    SetCurrentDirectoryA(RemoveBackslash(temp).c_str());
    if (!WriteSelfDeleteBatch(batch, exe, removeFolder, kSelfDeleteTries)) {
        DeleteAtNextStart(out, exe, removeFolder);
        return;
    }
    StartBatch(out, temp, kSelfDeleteBatchName);
}

bool MakeFolderTree(const Text& folder) {
    const Text path = RemoveBackslash(folder);
    if (path.empty()) return false;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const Text parent = RemoveBackslash(FolderPart(path));
    // A drive root or a name without a folder has no parent to make.
    if (!parent.empty() && parent.size() < path.size() && parent.back() != ':') MakeFolderTree(parent);
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}
