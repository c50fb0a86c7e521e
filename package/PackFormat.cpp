// Byte-level encoding of the package format: the trailer, the piece header
// and the builder's piece names and cluster rounding.
#include "package/PackFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "text/VSUB.h"
#include "util/Numbers.h"

namespace pack {

namespace {

// Reads two bytes low byte first, so the bytes 0x34 0x12 give 0x1234.
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void WriteLE16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Reads each trailer field from its pinned offset in the 74-byte image, as the mirror of
// EncodeTrailer, so a trailer encoded and parsed back comes out unchanged.
void ParseImage(const TrailerBytes& b, TPackTrailer& t) {
    t.FormatMark = b[kOffFormatMark];
    t.HeaderCount = b[kOffHeaderCount];
    t.Reserved = ReadLE16(&b[kOffReserved]);
    t.DataStart = ReadLE32(&b[kOffDataStart]);
    t.ChunkCount = ReadLE32(&b[kOffChunkCount]);
    t.PackMagic = ReadLE32(&b[kOffPackMagic]);
    t.PackChecksum = ReadLE32(&b[kOffPackChecksum]);
    std::copy_n(&b[kOffOpaque1], t.Opaque1.size(), t.Opaque1.begin());
    // SpaceNeeded entry k sits at 28 + 4k, so the ninth entry (k = 8) fills bytes 60 to 63.
    for (int k = 0; k < kSpaceEntries; ++k) t.SpaceNeeded[k] = ReadLE32(&b[kOffSpaceNeeded + 4 * k]);
    t.Opaque2 = b[kOffOpaque2];
    t.PackFlags = b[kOffPackFlags];
    t.WebSetup = b[kOffWebSetup];
    t.AskBeforeDownload = b[kOffAskBeforeDownload];
    t.MakeAgent = b[kOffMakeAgent];
    t.AutoUpdateProg = b[kOffAutoUpdateProg];
    t.TrailerLength = ReadLE32(&b[kOffTrailerLength]);
}

// A decimal DOS date-time, or 0 when the text is not one.
uint32_t DosDateTimeOrZero(const std::string& text) {
    int64_t value = 0;
    // Text that is not a number, or lies outside 0..UINT32_MAX, yields 0 instead of being
    // truncated, so "4294967296" gives 0.
    if (!TryParseInt64(text, value) || value < 0 || value > UINT32_MAX) return 0;
    return static_cast<uint32_t>(value);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A part that Windows would read as ".", "..", a device or nothing.
bool IsSafeNamePart(const std::string& part) {
    // Refuses a part made only of dots and blanks, and also an empty part: an empty string has no
    // other character, so "a//b" fails here.
    if (part.find_first_not_of(". ") == std::string::npos) return false;
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // Compares only the text before the first dot, with trailing blanks cut and letters
    // upper-cased, so "con .txt" matches CON.
    std::string base = part.substr(0, part.find('.'));
    base.erase(base.find_last_not_of(' ') + 1);
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : kDevices) {
        if (base == device) return false;
    }
    // COM or LPT followed by exactly one digit is refused ("lpt9.log", "COM0"), while "COM10"
    // passes because its base has five characters.
    const bool numbered = base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
    return !(numbered && base[3] >= '0' && base[3] <= '9');
}

}  // namespace

int ImageBits(const uint8_t* header, size_t n) {
    constexpr uint16_t kPe32 = 0x10B;
    constexpr uint16_t kPe32Plus = 0x20B;
    // Needs n of at least kImageHeaderSize (282) bytes before it reads "MZ" at 0, "PE\0\0" at 256
    // and the magic at 280.
    if (n < kImageHeaderSize || std::memcmp(header, "MZ", 2) != 0 ||
        std::memcmp(header + kPeMarkOffset, "PE\0\0", 4) != 0) {
        return 0;
    }
    const uint16_t magic = ReadLE16(header + kImageMagicOffset);
    return magic == kPe32 ? 32 : magic == kPe32Plus ? 64 : 0;
}

bool IsSafePieceName(const std::string& name) {
    // A leading separator would make the name absolute.
    if (name.empty() || IsSeparator(name.front())) return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 32 || c == ':' || c == '|' || c == '*') return false;
    }
    // Splits at either separator and checks every part; the loop returns true only after the last
    // part passes, so "a\b/c" checks "a", "b" and "c", and "a\" fails on its empty last part.
    size_t start = 0;
    while (true) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (!IsSafeNamePart(name.substr(start, end - start))) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool IsFlatPieceName(const std::string& name) {
    return IsSafePieceName(name) && std::none_of(name.begin(), name.end(), IsSeparator);
}

// Each byte is widened to uint32 before the shift, so a high byte at 0x80 or above lands in bit 31
// and does not overflow an int.
uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLE32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A short trailer overwrites only its own leading bytes, exactly as a byte
// copy into the record would, partial fields included.
void DecodeTrailer(const uint8_t* bytes, size_t n, TPackTrailer& trailer) {
    // Starts from the current trailer's own encoding, so bytes beyond n keep their old values;
    // with n = 38, SpaceNeeded[2] (bytes 36 to 39) gets new low bytes and keeps its old high ones.
    TrailerBytes image = EncodeTrailer(trailer);
    // An n above 74 is clamped, so only the first 74 bytes are used.
    std::memcpy(image.data(), bytes, std::min(n, kTrailerSize));
    ParseImage(image, trailer);
}

TrailerBytes EncodeTrailer(const TPackTrailer& t) {
    TrailerBytes b{};
    b[kOffFormatMark] = t.FormatMark;
    b[kOffHeaderCount] = t.HeaderCount;
    WriteLE16(&b[kOffReserved], t.Reserved);
    WriteLE32(&b[kOffDataStart], t.DataStart);
    WriteLE32(&b[kOffChunkCount], t.ChunkCount);
    WriteLE32(&b[kOffPackMagic], t.PackMagic);
    WriteLE32(&b[kOffPackChecksum], t.PackChecksum);
    std::copy(t.Opaque1.begin(), t.Opaque1.end(), &b[kOffOpaque1]);
    for (int k = 0; k < kSpaceEntries; ++k) WriteLE32(&b[kOffSpaceNeeded + 4 * k], t.SpaceNeeded[k]);
    b[kOffOpaque2] = t.Opaque2;
    b[kOffPackFlags] = t.PackFlags;
    b[kOffWebSetup] = t.WebSetup;
    b[kOffAskBeforeDownload] = t.AskBeforeDownload;
    b[kOffMakeAgent] = t.MakeAgent;
    b[kOffAutoUpdateProg] = t.AutoUpdateProg;
    WriteLE32(&b[kOffTrailerLength], t.TrailerLength);
    return b;
}

std::string PieceHeader(const std::string& name, uint32_t dosDateTime) {
    // For the name "a.txt" and the date 1234, this gives "|a.txt|1234|" followed by one NUL, 13
    // bytes in all.
    std::string header = "|" + name + "|" + std::to_string(dosDateTime) + "|";
    // The NUL is pushed on its own because adding a "\0" literal would append nothing.
    header.push_back('\0');
    return header;
}

// The header is a delimited list: any first character is its delimiter.
// A date that is not a decimal number reads as 0.
bool ParsePieceHeader(std::string_view piece, std::string& name, uint32_t& dosDateTime,
                      size_t& dataOffset) {
    size_t nul = piece.find('\0');
    // A NUL at position 0 means an empty header, which is refused; dataOffset then points just
    // past the NUL.
    if (nul == std::string_view::npos || nul == 0) return false;
    const std::string header(piece.substr(0, nul));
    name = SUB::Item(header, 0, "");
    dosDateTime = DosDateTimeOrZero(SUB::Item(header, 1, ""));
    dataOffset = nul + 1;
    return true;
}

std::string PieceName(const std::string& name, int k) {
    // k = 1 (or less) keeps the plain name; k = 2 gives name.00002.
    return k <= 1 ? name : name + "." + ZeroPad(k, 5);
}

uint64_t ClusterRounded(uint64_t size, int k) {
    if (k <= 0) return size;
    // The cluster is 512 bytes for k = 1 and 65536 for k = 8; a size of 1000 with k = 2 (cluster
    // 1024) rounds up to 1024, and a size of 0 stays 0.
    uint64_t cluster = uint64_t{256} << k;
    return (size + cluster - 1) / cluster * cluster;
}

}  // namespace pack
