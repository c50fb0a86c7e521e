// The PE header fields that locate a program file's certificate table.
#include "util/PeImage.h"

namespace {

constexpr uint64_t kNewHeaderPointer = 60;  // e_lfanew
constexpr uint64_t kOptionalHeaderAt = 24;  // behind "PE\0\0" and the file header
constexpr uint64_t kOptionalSizeAt = 20;    // SizeOfOptionalHeader, in the file header
constexpr uint16_t kMagic32 = 0x10B;
constexpr uint16_t kMagic64 = 0x20B;
constexpr uint64_t kSecurityDirectory = 4;
constexpr uint64_t kDirectoryEntrySize = 8;

}  // namespace

uint32_t ReadU32At(const platform::File& file, uint64_t offset) {
    uint8_t bytes[4] = {};
    if (file.ReadAt(offset, bytes, sizeof bytes) != sizeof bytes) return 0;
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t ReadU16At(const platform::File& file, uint64_t offset) {
    uint8_t bytes[2] = {};
    if (file.ReadAt(offset, bytes, sizeof bytes) != sizeof bytes) return 0;
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool HasMark(const platform::File& file, uint64_t offset, const char (&mark)[3]) {
    char bytes[2] = {};
    return file.ReadAt(offset, bytes, 2) == 2 && bytes[0] == mark[0] && bytes[1] == mark[1];
}

TSignatureLayout ReadSignatureLayout(const platform::File& file) {
    TSignatureLayout layout;
    if (!HasMark(file, 0, "MZ")) return layout;
    const uint64_t pe = ReadU32At(file, kNewHeaderPointer);
    if (pe == 0 || ReadU32At(file, pe) != 0x00004550) return layout;  // "PE\0\0"
    const uint64_t optional = pe + kOptionalHeaderAt;
    const uint16_t magic = ReadU16At(file, optional);
    if (magic != kMagic32 && magic != kMagic64) return layout;
    const uint64_t countAt = optional + (magic == kMagic64 ? 108 : 92);  // NumberOfRvaAndSizes
    const uint64_t entry = countAt + 4 + kSecurityDirectory * kDirectoryEntrySize;
    if (ReadU32At(file, countAt) <= kSecurityDirectory ||
        ReadU16At(file, pe + kOptionalSizeAt) < entry + kDirectoryEntrySize - optional)
        return layout;
    layout.tableOffset = ReadU32At(file, entry);  // a file offset, not an address
    layout.tableSize = ReadU32At(file, entry + 4);
    // The checksum field (optional + 64) lies in front of the entry.
    layout.headerEnd = entry + kDirectoryEntrySize;
    return layout;
}
