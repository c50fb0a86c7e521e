// File operations shared by the modules: reading part of a file, writing or
// appending whole texts (any bytes) with an optional DOS date, sizes and free
// disk space, deleting masks and trees, ejecting a CD, and the batch file
// through which the program deletes its own executable after it has ended.
// Nothing here throws: failures give an empty text, 0 or false.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "util/Failure.h"
#include "util/Platform.h"
#include "util/Text.h"
#include "util/VDebug.h"

// --- sizes and positions ------------------------------------------------------

constexpr uint64_t kLargestTransferBlock = 1048576;
constexpr uint64_t kTransferDivisor = 10;
constexpr uint64_t kSeekFailed = UINT64_MAX;

// Moves the file pointer (origin FILE_BEGIN, FILE_CURRENT or FILE_END);
// the new position, kSeekFailed when the platform refuses.
uint64_t SeekFile(HANDLE file, int64_t distance, DWORD origin);
// The size in the folder entry of the path's first match (the file is not
// opened); 0 when nothing matches.
uint64_t FileSizeByName(const Text& path);
// 0 when the size cannot be told.
uint64_t FileSizeOfHandle(HANDLE file);
// The piece in which a large amount is moved: a divisor-th of the total,
// at most the largest block and at least 1024 bytes (or the whole total when
// that is smaller).
uint64_t TransferBlockSize(uint64_t total, uint64_t largest, uint64_t divisor);

// --- reading and writing -------------------------------------------------------

// Whole-file reads beyond this size fail: a text is no checked allocation
// (util/ByteBuffer.h), and nothing the program reads whole is this large.
constexpr uint64_t kMaxWholeRead = 64u << 20;
// At most largest bytes (0: up to kMaxWholeRead) from the offset to the end
// of the file; empty when the file is missing, the offset is at or past its
// end, the part is larger than kMaxWholeRead, or fewer bytes arrive than the
// file promised.
Text ReadFilePart(const Text& path, uint32_t largest, uint64_t offset);
// Writes the text into a new file (replacing an old one), or at the end of
// the file when appending (created when missing; a file that cannot be
// opened is never truncated); texts over 1 MiB go in TransferBlockSize
// pieces. The DOS date (0: left alone) becomes the file's modification time
// only when every byte was written. The failure names the file.
TFailure WriteTextToFile(const Text& path, const Text& text, uint32_t dosDateTime, bool append);
// WriteTextToFile appending. Opens and closes the file on each call.
TFailure AppendTextToFile(const Text& path, const Text& text, uint32_t dosDateTime);

// --- disks ------------------------------------------------------------------------

// Bytes free for the calling user on the disk of the path (empty: of the
// current folder); 0 when the platform cannot tell.
double DiskFreeBytes(const Text& path);
// What DiskFreeBytes asks first: the path (with "/" as "\") cut after the
// first folder below its root ("C:\Apps\Sub" gives "C:\Apps").
Text FirstFolderOf(const Text& path);
// What it asks then: "X:\" for a drive path, "\\server\share\" for a network
// path, "\" for one rooted without a drive, empty (the current folder's disk)
// for a relative one.
Text DiskRootOf(const Text& path);
// Ejects the medium of the CD-ROM drive that holds the path; false for any
// other drive or when the drive refuses. Traces how it opened the drive.
bool EjectCD(TTrace& out, const Text& path);

// --- deleting -----------------------------------------------------------------------

// The names of the files the mask matches (no folders); none when it
// cannot be read.
std::vector<Text> FileNamesMatching(const Text& mask);
// Deletes every file the mask matches (read-only, hidden and system ones
// too, after making them normal when asked); single failures are ignored.
// True when at least one file matched.
bool DeleteFiles(const Text& mask, bool clearAttributes);
// Deletes the folder with everything in it. True when the folder existed and
// is gone; a folder that keeps a file it cannot delete stays, with false.
// Junctions and symbolic links to folders are removed as links and never
// entered: a work folder in a shared place may hold one that leads out of it.
bool DeleteTree(const Text& folder, bool clearAttributes);
// The path made absolute, without "." and ".." parts, trailing dots or
// blanks, and with every short (8.3) part that exists in its long form;
// the path itself when the system cannot make it so.
Text LongFullPath(const Text& path);
// The path is a junction or a symbolic link to a folder.
bool IsLinkedFolder(const Text& path);
// The path is a folder and no link to one.
bool IsPlainFolder(const Text& path);
// The open file and the file at path are one file on disk (the same volume
// and file index), whatever names lead to them.
bool SameFile(const platform::File& file, const Text& path);
// Creates the folder with every missing folder above it; true when it exists
// afterwards.
bool MakeFolderTree(const Text& folder);

// The batch file that deletes the program's executable, in the temporary
// folder.
constexpr char kSelfDeleteBatchName[] = "_DEL_ME_.BAT";
// How often the batch file tries to delete the executable, a second apart,
// before it gives up.
constexpr int kSelfDeleteTries = 60;
// The batch text (CR LF lines): deletes the executable, retrying while the
// process still holds it but at most the given number of tries, then removes
// its folder when asked (only an empty one goes) and deletes itself.
Text SelfDeleteBatchText(const Text& exePath, const Text& batchPath, bool removeFolder, int tries);
// Writes that text into the batch file in the OEM code page, which is the
// one the command interpreter reads batch files in. Refuses (false, nothing
// written) when a path would not stand for itself there (SafeInBatchQuotes).
bool WriteSelfDeleteBatch(const Text& batchPath, const Text& exePath, bool removeFolder, int tries);
// Leaves and starts the batch file that deletes the executable (and its
// folder when asked) once the process has ended; the caller ends the process
// right after. Where no batch file may be written, the deletion is left to
// the system's next start instead. Reports nothing but trace lines: on
// failure the executable stays.
void DeleteMySelf(TTrace& out, const Text& exe, bool removeFolder);
