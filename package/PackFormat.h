// The package format, shared by the stub's reader and the builder. One
// definition of every offset and record, so that writer and reader cannot
// drift apart.
//
//   offset 0          "MZ"                     the stub is a Windows executable
//   offset 248        uint32 StoredEnd high    } file offset just behind the
//   offset 252        uint32 StoredEnd low     } trailer; 0 = none stored
//   offset 256        "PE"                     the stub's PE header
//   ...               rest of the stub image
//   DataStart         header record 1: LangTable     int32 n, n bytes of text
//                     header record 2: ProductInfo
//                     header record 3: WebInfo (HeaderCount >= 3)
//                     ChunkCount chunk records: int32 L, then |L| bytes;
//                       L > 0 zlib stream, L < 0 stored, L = 0 empty record;
//                       the content is a piece:
//                       "|" name "|" DOS date-time "|" NUL data...
//   end - T           TPackTrailer, T = TrailerLength (its last 4 bytes)
//   StoredEnd         end of the package; a signature may follow
//
// A data-only disk file of a multi-disk set has no stub: its package starts
// at DataStart and ends at the end of the file. All integers little-endian.
//
// Builders write 74-byte trailers. An older package's trailer is shorter and
// fills only the fields it reaches (the first T - 4 bytes, then
// TrailerLength); one that is longer is read for its first 70 bytes. Either
// way the records end where the trailer begins, at end - T: the walk stops
// once no more than max(T, 74) bytes remain, and a record that reaches into
// the trailer is damaged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pack {

constexpr size_t kTrailerSize = 74;
constexpr uint32_t kPackMagic = 0x4A3B2C1D;
constexpr uint32_t kChecksumSkipped = 1234;     // PackChecksum that is never compared
constexpr uint64_t kChecksumLimit = 52428800;   // larger files are not summed
constexpr size_t kStoredEndHighOffset = 248;
constexpr size_t kStoredEndLowOffset = 252;
constexpr size_t kPeMarkOffset = 256;
constexpr size_t kChecksumStartWithStub = 512;  // the stub header area stays out of the sum
constexpr uint32_t kPieceSize = 5242880;        // largest piece of a file

// The bounds of what a record may hold. Every builder cuts files into pieces
// of at most kPieceSize bytes, and a piece header ("|" name "|" date "|" NUL)
// is at most kMaxPieceHeaderSize bytes: a name the stub can write lies within
// MAX_PATH (at most 520 bytes in a double-byte code page), which leaves room
// for the engine's arguments, ten date digits, three bars and the NUL; the
// builder refuses longer headers. So no piece, stored or inflated, holds more
// than kMaxPieceContent bytes.
//
// A builder need not store a piece that zlib cannot make smaller: the
// largest piece of incompressible data deflates to 5,244,554 bytes with the
// default strategy and to 5,245,405 with fixed codes. zlib promises
// that one deflate pass at its default window and memory level (compress(),
// compress2(), deflateInit() at any level or strategy) never exceeds
// compressBound(n) = n + n/4096 + n/16384 + n/33554432 + 13, integer
// divisions; for the largest piece that is kMaxRecordSize, 5,245,517 bytes.
//
// The extraction refuses a record longer than that (a stored one longer than
// kMaxPieceContent) and a stream that inflates beyond kMaxPieceContent, so
// neither a damaged length nor a zip bomb can make it hold more.
constexpr size_t kMaxPieceHeaderSize = 1024;
constexpr size_t kMaxPieceContent = kPieceSize + kMaxPieceHeaderSize;
constexpr size_t ZlibBound(size_t n) {
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
}
constexpr size_t kMaxRecordSize = ZlibBound(kMaxPieceContent);
static_assert(kMaxPieceContent == 5243904, "5 MiB of data and a piece header of 1 KiB");
static_assert(kMaxRecordSize == 5245517, "zlib's bound for the largest piece");
static_assert(kMaxRecordSize < 0x7FFFFFFF, "a record's length is an int32");
constexpr int kSpaceEntries = 9;
constexpr char kLanguagesNone = '\x02';         // LangTable of a package without languages

// PackFlags bits.
enum PackFlag : uint8_t {
    kInformTempDrive = 1 << 0,
    kIsMultiDisk = 1 << 1,
    kIsCdSet = 1 << 2,
    kShowActivityBar = 1 << 3,
    kStubLogBit = 1 << 4,
};

// The last 74 bytes of a package, field by field (offsets in comments).
struct TPackTrailer {
    uint8_t FormatMark = 0;         // 0: 1, not read
    uint8_t HeaderCount = 0;        // 1: header records; 0 reads as 2
    uint16_t Reserved = 0;          // 2
    uint32_t DataStart = 0;         // 4: offset of the first header record
    uint32_t ChunkCount = 0;        // 8
    uint32_t PackMagic = 0;         // 12
    uint32_t PackChecksum = 0;      // 16
    std::array<uint8_t, 8> Opaque1{};  // 20: not interpreted
    std::array<uint32_t, kSpaceEntries> SpaceNeeded{};  // 28
    uint8_t Opaque2 = 0;            // 64: not interpreted
    uint8_t PackFlags = 0;          // 65
    uint8_t WebSetup = 0;           // 66
    uint8_t AskBeforeDownload = 0;  // 67
    uint8_t MakeAgent = 0;          // 68
    uint8_t AutoUpdateProg = 0;     // 69
    uint32_t TrailerLength = 0;     // 70
};

// Field offsets inside the 74 bytes; pinned so that a change shows.
constexpr size_t kOffFormatMark = 0;
constexpr size_t kOffHeaderCount = 1;
constexpr size_t kOffReserved = 2;
constexpr size_t kOffDataStart = 4;
constexpr size_t kOffChunkCount = 8;
constexpr size_t kOffPackMagic = 12;
constexpr size_t kOffPackChecksum = 16;
constexpr size_t kOffOpaque1 = 20;
constexpr size_t kOffSpaceNeeded = 28;
constexpr size_t kOffOpaque2 = 64;
constexpr size_t kOffPackFlags = 65;
constexpr size_t kOffWebSetup = 66;
constexpr size_t kOffAskBeforeDownload = 67;
constexpr size_t kOffMakeAgent = 68;
constexpr size_t kOffAutoUpdateProg = 69;
constexpr size_t kOffTrailerLength = 70;
static_assert(kOffOpaque1 + 8 == kOffSpaceNeeded, "8 opaque bytes before SpaceNeeded");
static_assert(kOffSpaceNeeded + 4 * kSpaceEntries == 64, "SpaceNeeded ends at 64");
static_assert(kOffTrailerLength + 4 == kTrailerSize, "TrailerLength closes the trailer");

using TrailerBytes = std::array<uint8_t, kTrailerSize>;

// Fills the trailer from the first n bytes (n <= 74) of a trailer image;
// fields beyond n stay as they are.
void DecodeTrailer(const uint8_t* bytes, size_t n, TPackTrailer& trailer);
TrailerBytes EncodeTrailer(const TPackTrailer& trailer);

uint32_t ReadLE32(const uint8_t* p);
void WriteLE32(uint8_t* p, uint32_t value);

// The header of a piece: "|" name "|" DOS date-time "|" followed by NUL.
std::string PieceHeader(const std::string& name, uint32_t dosDateTime);
// Splits piece content into name (header field 0, "*" and arguments kept),
// date (field 1; 0 when it is not a decimal number) and the offset of the
// data. False when the content has no NUL separator or an empty header.
bool ParsePieceHeader(std::string_view piece, std::string& name, uint32_t& dosDateTime,
                      size_t& dataOffset);

// A piece name that stays inside the target folder on every platform: not
// empty, no drive or stream (":"), not absolute, no empty, "." or ".." part
// (or any part of dots and blanks only, which Windows trims to one of those)
// with either separator, no device name (CON, NUL, COM1, ...), no NUL, "|"
// or "*" and no control character.
bool IsSafePieceName(const std::string& name);
// A safe piece name without folder parts.
bool IsFlatPieceName(const std::string& name);

// Name of the k-th piece (k from 1) of a file: name, name.00002, ...
std::string PieceName(const std::string& name, int k);

// Size rounded up to the cluster of SpaceNeeded entry k, 256 * 2^k bytes for
// k = 1..8 (k = 0: exact).
uint64_t ClusterRounded(uint64_t size, int k);

// A stub is a 32-bit (PE32) or a 64-bit (PE32+) Windows program; both carry
// the same package. The optional header's magic follows the 24-byte
// signature and file header at 256.
constexpr size_t kImageMagicOffset = kPeMarkOffset + 24;
constexpr size_t kImageHeaderSize = kImageMagicOffset + 2;
// 32 or 64 for the first kImageHeaderSize bytes of a stub image with "MZ" and
// "PE" in place, 0 for anything else.
int ImageBits(const uint8_t* header, size_t n);

// The per-build block of the stub image: 79 characters between two marks.
constexpr char kBuildBlockHead[] = "RAMAT*gan";
constexpr char kBuildBlockTail[] = "KFAR*saba";
constexpr size_t kBuildBlockSize = 79;
constexpr size_t kBuildBlockDataSize = kBuildBlockSize - 18;
static_assert(kBuildBlockDataSize == 61, "61 bytes of per-build data");

}  // namespace pack
