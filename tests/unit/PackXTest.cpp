// The package format and reader: trailer encoding, piece headers, the
// trailer lookup of stub images, signed files and disk files, header
// records, hostile files, the checksum and the accessors of TGFileInfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "package/PackFormat.h"
#include "package/PackX.h"
#include "package/UnPack.h"
#include "tests/unit/PackTestFiles.h"
#include "util/Dates.h"
#include "util/PeImage.h"

namespace {

namespace fs = std::filesystem;
using pack::TPackTrailer;
using pack::TrailerBytes;

// Size of the zero-filled stub image in front of the records, so with a stub the first header
// record, and the DataStart that Bytes() writes, sit at offset 1024.
constexpr size_t kStubSize = 1024;

// Writes value little-endian into bytes at offset through pack::WriteLE32; the caller must keep
// offset + 4 within the string, since nothing here checks the size.
void PutLE32(std::string& bytes, size_t offset, uint32_t value) {
    pack::WriteLE32(reinterpret_cast<uint8_t*>(&bytes[offset]), value);
}

// Writes one record as a 4-byte little-endian length followed by its bytes. Bytes() passes
// positive lengths for header records and negated lengths for stored chunks, so the header "\x02"
// becomes 01 00 00 00 02, and a 10-byte piece gets the prefix F6 FF FF FF.
void AppendRecord(std::string& out, int32_t length, const std::string& bytes) {
    std::string prefix(4, '\0');
    PutLE32(prefix, 0, static_cast<uint32_t>(length));
    out += prefix + bytes;
}

// A minimal valid trailer: format mark 1, three header records, the package magic, a checksum
// marked as skipped and the full trailer length. DataStart and ChunkCount stay unset because
// Bytes() fills them in from the layout.
TPackTrailer SetupTrailer() {
    TPackTrailer t;
    t.FormatMark = 1;
    t.HeaderCount = 3;
    t.PackMagic = pack::kPackMagic;
    t.PackChecksum = pack::kChecksumSkipped;
    t.TrailerLength = pack::kTrailerSize;
    return t;
}

// A package file as the builder writes it: stub image, header records,
// stored chunk records, trailer, and optionally a signature behind it.
struct PackageImage {
    bool stub = true;       // "MZ" and "PE" marks in a stub image in front
    bool storeEnd = true;   // StoredEnd written into the stub image
    // Three header records in the order the reader maps them: language table, product info and web
    // info.
    std::vector<std::string> headers{
        "\x02",
        "|http://agent.example/|C:\\Prod\\prod.v2.info|ProdAU.exe|tok|1|",
        "|http://web.example/dir/|Full.exe|1|wtok|123456|",
    };
    // One stored chunk: a name-and-date piece header followed by its content.
    std::vector<std::string> pieces{pack::PieceHeader("Engine.exe*", 1087210874) + "engine"};
    TPackTrailer trailer = SetupTrailer();
    std::string signature;  // bytes behind StoredEnd

    // Gives the offset of record i's length prefix: the stub size, plus 4 + size for each earlier
    // header. For example, with a stub, i = 2 gives 1024 + (4 + 1) + (4 + headers[1].size()).
    size_t RecordOffset(size_t i) const {
        size_t offset = stub ? kStubSize : 0;
        for (size_t k = 0; k < i; ++k) offset += 4 + headers[k].size();
        return offset;
    }

    // Lays out the stub, the header records, the chunk records and the encoded trailer. StoredEnd
    // is written only after the trailer is appended, so it holds the offset just past the trailer,
    // and any signature bytes end up behind it.
    std::string Bytes() const {
        std::string out;
        if (stub) {
            // The reader looks for "MZ" at offset 0 and "PE" at kPeMarkOffset; without both marks
            // the file is handled as a data-only disk file.
            out.assign(kStubSize, '\0');
            out.replace(0, 2, "MZ");
            out.replace(pack::kPeMarkOffset, 2, "PE");
        }
        // A copy, so that this const method can set DataStart to the first header record and
        // ChunkCount to the number of pieces, whatever the stored trailer says.
        TPackTrailer t = trailer;
        t.DataStart = static_cast<uint32_t>(out.size());
        t.ChunkCount = static_cast<uint32_t>(pieces.size());
        for (const std::string& h : headers) AppendRecord(out, static_cast<int32_t>(h.size()), h);
        for (const std::string& p : pieces) AppendRecord(out, -static_cast<int32_t>(p.size()), p);
        TrailerBytes tb = pack::EncodeTrailer(t);
        out.append(tb.begin(), tb.end());
        // Only the low 32-bit half of StoredEnd is written. A file with no stub, or with storeEnd
        // off, has no end offset, and the reader must then find the trailer at the end of the
        // file.
        if (stub && storeEnd) PutLE32(out, pack::kStoredEndLowOffset, static_cast<uint32_t>(out.size()));
        return out + signature;
    }
};

// A fresh folder per test (TestFolder) with files written into it.
class PackageFiles : public packtest::TestFolder {
protected:
    // A zero-filled file of the given size, sparse where the file system can.
    std::string Sized(const std::string& name, uint64_t size, const std::string& head) {
        // Write() creates the file with head, and resize_file pads it with zeros up to size. The
        // checksum limit test needs a file that large.
        std::string path = Write(name, head);
        fs::resize_file(path, size);
        return path;
    }
};

// Compares the encoded bytes, so every field counts, the opaque ones included, and TPackTrailer
// needs no operator==.
bool SameTrailer(const TPackTrailer& a, const TPackTrailer& b) {
    return pack::EncodeTrailer(a) == pack::EncodeTrailer(b);
}

// A trailer whose every field holds a distinct value.
TPackTrailer DistinctTrailer() {
    // In most fields each byte holds its own offset in the encoded trailer: DataStart 0x07060504
    // at offset 4 encodes as 04 05 06 07, and PackChecksum at 16 begins with 0x10. A field written
    // to the wrong place therefore shows up in the byte checks.
    TPackTrailer t;
    t.FormatMark = 1;
    t.HeaderCount = 3;
    t.Reserved = 0x0302;
    t.DataStart = 0x07060504;
    t.ChunkCount = 0x0B0A0908;
    t.PackMagic = pack::kPackMagic;
    t.PackChecksum = 0x13121110;
    t.Opaque1 = {0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B};
    // Entry k holds 0x1C1C1C1C + k, so the ninth entry, at offset 28 + 4 * 8 = 60, can be told
    // apart from the first.
    for (int k = 0; k < pack::kSpaceEntries; ++k) t.SpaceNeeded[k] = 0x1C1C1C1Cu + k;
    t.Opaque2 = 0x40;
    t.PackFlags = 0x1F;
    t.WebSetup = 1;
    t.AskBeforeDownload = 1;
    t.MakeAgent = 1;
    t.AutoUpdateProg = 1;
    t.TrailerLength = 74;
    return t;
}

// ---- Trailer encoding -------------------------------------------------

TEST(TrailerFormat, EveryFieldSitsAtItsOffsetAndRoundTrips) {
    const TPackTrailer t = DistinctTrailer();
    const TrailerBytes b = pack::EncodeTrailer(t);
    // Offsets pinned here: HeaderCount at 1, DataStart at 4, the magic at 12..15, the checksum at
    // 16, Opaque1 from 20, SpaceNeeded from 28 to 63, Opaque2 at 64, PackFlags at 65,
    // AutoUpdateProg at 69 and TrailerLength at 70..73, for 74 bytes in all.
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(pack::ReadLE32(&b[4]), 0x07060504u);
    EXPECT_EQ(b[12], 0x1D);  // magic, little-endian
    EXPECT_EQ(b[15], 0x4A);
    EXPECT_EQ(pack::ReadLE32(&b[16]), 0x13121110u);
    EXPECT_EQ(b[20], 0x14);
    EXPECT_EQ(pack::ReadLE32(&b[28]), 0x1C1C1C1Cu);
    EXPECT_EQ(pack::ReadLE32(&b[60]), 0x1C1C1C1Cu + 8);
    EXPECT_EQ(b[64], 0x40);
    EXPECT_EQ(b[65], 0x1F);
    EXPECT_EQ(b[69], 1);
    EXPECT_EQ(pack::ReadLE32(&b[70]), 74u);

    TPackTrailer back;
    // Decoding the full image must give back every field that was encoded.
    pack::DecodeTrailer(b.data(), b.size(), back);
    EXPECT_TRUE(SameTrailer(back, t));
}

TEST(TrailerFormat, ShortImageFillsOnlyItsOwnBytes) {
    const TrailerBytes full = pack::EncodeTrailer(DistinctTrailer());
    TPackTrailer t;
    t.PackFlags = 0x77;
    // A 34-byte image ends two bytes into SpaceNeeded[1], which starts at 32. Its bytes 1D 1C read
    // little-endian as 0x1C1D. Fields past the image, such as PackFlags preset to 0x77, keep their
    // old values instead of being zeroed.
    pack::DecodeTrailer(full.data(), 34, t);  // ends inside SpaceNeeded[1]
    EXPECT_EQ(t.PackChecksum, 0x13121110u);
    EXPECT_EQ(t.SpaceNeeded[0], 0x1C1C1C1Cu);
    EXPECT_EQ(t.SpaceNeeded[1], 0x1C1Du);  // its two low bytes only
    EXPECT_EQ(t.SpaceNeeded[2], 0u);
    EXPECT_EQ(t.PackFlags, 0x77);
}

// ---- Piece headers, names and cluster rounding ------------------------

TEST(PackPieces, HeaderCarriesNameAndDosDate) {
    // The header is the delimiter, the name, the delimiter, the decimal date, the delimiter and a
    // NUL: 24 characters plus the NUL, 25 bytes. The data is appended from a C string, so only
    // "data" follows, because the literal stops at its embedded NUL.
    const std::string piece = pack::PieceHeader("Engine.exe*", 1087210874) + "data\0more";
    EXPECT_EQ(piece.substr(0, 25), std::string("|Engine.exe*|1087210874|\0", 25));

    std::string name;
    uint32_t date = 0;
    size_t offset = 0;
    // offset comes back one past the header's NUL, where the piece content begins.
    ASSERT_TRUE(pack::ParsePieceHeader(piece, name, date, offset));
    EXPECT_EQ(name, "Engine.exe*");
    EXPECT_EQ(date, 1087210874u);
    EXPECT_EQ(piece.substr(offset), "data");

    // The number stored in the header decodes as a packed DOS date and time.
    CivilTime c = CivilFromDosDateTime(date);
    EXPECT_EQ(c.year, 2012);
    EXPECT_EQ(c.month, 6);
    EXPECT_EQ(c.day, 13);
    EXPECT_EQ(c.hour, 16);
    EXPECT_EQ(c.minute, 43);
    EXPECT_EQ(c.second, 52);
}

TEST(PackPieces, MalformedHeaders) {
    std::string name;
    // date starts at 7, so the later checks show that a successful parse overwrites it.
    uint32_t date = 7;
    size_t offset = 0;
    // Refused cases: a header with no NUL terminator, a first byte that is NUL, and an empty
    // string.
    EXPECT_FALSE(pack::ParsePieceHeader("|a|1|no separator", name, date, offset));
    EXPECT_FALSE(pack::ParsePieceHeader(std::string("\0data", 5), name, date, offset));
    EXPECT_FALSE(pack::ParsePieceHeader("", name, date, offset));

    // The first byte picks the delimiter, so '*' works as well as '|'. The NUL here is at index
    // 12, which makes offset 13.
    ASSERT_TRUE(pack::ParsePieceHeader(std::string("*a.txt*noon*\0x", 14), name, date, offset));
    EXPECT_EQ(name, "a.txt");
    EXPECT_EQ(date, 0u);  // not a number
    EXPECT_EQ(offset, 13u);
    // A date that is not a number, or that does not fit in 32 bits, parses as 0 instead of failing
    // or wrapping.
    ASSERT_TRUE(pack::ParsePieceHeader(std::string("|b|99999999999|\0", 16), name, date, offset));
    EXPECT_EQ(date, 0u);  // beyond 32 bits
}

TEST(PackPieces, PieceNames) {
    // Part 1 keeps the bare name; later parts get a dot and a five-digit zero-padded part number,
    // and 12345 fills all five digits.
    EXPECT_EQ(pack::PieceName("00003#app.dll", 1), "00003#app.dll");
    EXPECT_EQ(pack::PieceName("00003#app.dll", 2), "00003#app.dll.00002");
    EXPECT_EQ(pack::PieceName("big.cab", 12345), "big.cab.12345");
}

TEST(PackPieces, ClusterRounding) {
    struct Case {
        uint64_t size;
        int k;
        uint64_t rounded;
    };
    // k = 0 leaves the size unchanged. Otherwise sizes round up to a multiple of 512 << (k - 1):
    // 4097 at k = 4 becomes 8192, and 65537 at k = 8 becomes 131072. Zero stays zero, and 2^32
    // shows that the arithmetic is not done in 32 bits.
    const Case cases[] = {
        {0, 0, 0},         {1, 0, 1},          {5242880, 0, 5242880}, {0, 1, 0},
        {1, 1, 512},       {512, 1, 512},      {513, 1, 1024},        {4097, 4, 8192},
        {1, 8, 65536},     {65537, 8, 131072}, {uint64_t{1} << 32, 8, uint64_t{1} << 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack::ClusterRounded(c.size, c.k), c.rounded) << c.size << " k=" << c.k;
    }
}

// ---- Reading packages --------------------------------------------------

TEST_F(PackageFiles, SetupPackageReadsTrailerAndHeaders) {
    PackageImage image;
    TPackTrailer fields = DistinctTrailer();
    image.trailer = fields;
    const std::string bytes = image.Bytes();
    const std::string path = Write("setup.exe", bytes);

    TPackTrailer read;
    ReadTrailer(path, read);
    // ReadTrailer returns the trailer as stored, so DataStart and ChunkCount are the values
    // Bytes() wrote, not those of DistinctTrailer.
    fields.DataStart = kStubSize;
    fields.ChunkCount = 1;
    EXPECT_TRUE(SameTrailer(read, fields));

    TGFileInfo info(path);
    EXPECT_EQ(info.LangTable, "\x02");
    EXPECT_EQ(info.ProductInfo, image.headers[1]);
    EXPECT_EQ(info.WebInfo, image.headers[2]);
    // TGFileInfo moves DataStart past the three header records it read, so it points at the first
    // chunk record.
    EXPECT_EQ(info.trailer.DataStart, image.RecordOffset(3));  // advanced past the records
    EXPECT_EQ(info.trailer.SpaceNeeded[8], 0x1C1C1C1Cu + 8);
    EXPECT_TRUE(info.IsAutoUpdateProg());
}

TEST_F(PackageFiles, HeaderCountZeroReadsTwoRecords) {
    PackageImage image;
    // A stored HeaderCount of 0 is read as 2: the language table and product info are loaded, the
    // web record stays unread, and DataStart stops after two records.
    image.trailer.HeaderCount = 0;
    TGFileInfo info(Write("setup.exe", image.Bytes()));
    EXPECT_EQ(info.trailer.HeaderCount, 2);
    EXPECT_EQ(info.ProductInfo, image.headers[1]);
    EXPECT_EQ(info.WebInfo, "");
    EXPECT_EQ(info.trailer.DataStart, image.RecordOffset(2));
}

TEST_F(PackageFiles, SignedFileIgnoresBytesBehindStoredEnd) {
    PackageImage image;
    image.trailer.PackChecksum = 0x5EED;
    const std::string plain = Write("plain.exe", image.Bytes());
    // The signature bytes end with four bytes that could pass for a trailer length, so reading
    // from the file end instead of from StoredEnd would go wrong.
    image.signature = std::string(3000, '\x5A') + "\x4A\0\0\0";  // ends like a trailer length
    const std::string signed_ = Write("signed.exe", image.Bytes());

    TGFileInfo info(signed_);
    EXPECT_EQ(info.trailer.PackChecksum, 0x5EEDu);
    EXPECT_EQ(info.trailer.TrailerLength, 74u);
    EXPECT_EQ(info.WebInfo, image.headers[2]);
    // The checksum range is bounded by StoredEnd, so the signed and the plain file must sum alike.
    // The nonzero check stops two failed reads, which both give 0, from passing as equal.
    const uint32_t sum = FileChecksum(plain, 74);
    EXPECT_EQ(FileChecksum(signed_, 74), sum);
    EXPECT_NE(sum, 0u);
}

// Walks without writing anything.
struct Looker : unpack::TPieceSink {
    // Returns an empty failure for each piece, so the walk goes through the whole package without
    // extracting anything.
    unpack::TExtractFailure Piece(const unpack::TPiece&) override { return {}; }
};

// The PE headers of a 32-bit program whose certificate table (its
// Authenticode signature) starts at tableOffset and runs to the end.
std::string WithCertificateTable(std::string bytes, size_t tableOffset) {
    // The PE signature sits at kPeMarkOffset, which e_lfanew at offset 60 points to; the optional
    // header starts 24 bytes later.
    constexpr size_t kPe = pack::kPeMarkOffset;
    constexpr size_t kOptional = kPe + 24;
    PutLE32(bytes, 60, kPe);  // e_lfanew
    bytes.replace(kPe, 4, std::string("PE\0\0", 4));
    // 224 and magic 0x10B are the optional header size and magic of a PE32 image.
    bytes[kPe + 20] = '\xE0';  // SizeOfOptionalHeader 224
    bytes[kOptional] = '\x0B';
    bytes[kOptional + 1] = '\x01';
    PutLE32(bytes, kOptional + 92, 16);  // NumberOfRvaAndSizes
    // Data directory entry 4, the security directory, holds a file offset and a size. Here it
    // spans from tableOffset to the end of the bytes, so tableOffset must not exceed bytes.size().
    PutLE32(bytes, kOptional + 96 + 4 * 8, static_cast<uint32_t>(tableOffset));
    PutLE32(bytes, kOptional + 96 + 4 * 8 + 4, static_cast<uint32_t>(bytes.size() - tableOffset));
    return bytes;
}

// A signature proves only the bytes in front of its certificate table: a
// package that reaches into the table (the trailer found at the end of a
// signed file without an end offset, say, with a table grown to hold it)
// is no package, and the walk names it damaged.
TEST_F(PackageFiles, ASignedFileCarriesAPackageOnlyInTheBytesItsSignatureCovers) {
    PackageImage image;
    image.signature = std::string(3000, '\x5A');
    const std::string setup = image.Bytes();
    // end is the StoredEnd offset, the first byte behind the trailer, where the signature bytes
    // begin.
    const size_t end = setup.size() - image.signature.size();
    image.storeEnd = false;
    image.signature.clear();
    // The carrier has neither an end offset nor a signature, so its trailer is found at the file
    // end.
    const std::string carrier = image.Bytes();
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;  // nullptr: the package reads
    } cases[] = {
        {"signed setup", WithCertificateTable(setup, end), nullptr},
        {"unsigned, no end offset", carrier, nullptr},
        {"package inside the table", WithCertificateTable(carrier, kStubSize), "no end offset is stored"},
        {"end offset behind the table", WithCertificateTable(setup, end - 100), "behind the certificate table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("file.exe", c.bytes);
        const TGFileInfo info(path);
        // A refused file reads as no package at all: no product info and a zero magic.
        EXPECT_EQ(info.ProductInfo, c.refusal == nullptr ? image.headers[1] : "");
        EXPECT_EQ(info.trailer.PackMagic, c.refusal == nullptr ? pack::kPackMagic : 0u);
        unpack::TExtractEvents events;
        Looker looker;
        const unpack::TExtractResult walk = unpack::WalkPackage(path, unpack::TWalkOptions(), events, looker);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(walk.failure.failed()) << walk.failure.Describe();
        } else {
            // A refused file must fail the walk as Damaged, with a reason naming the refusal.
            EXPECT_EQ(walk.failure.kind, unpack::TFailureKind::Damaged);
            EXPECT_NE(walk.failure.reason.find(c.refusal), std::string::npos) << walk.failure.reason;
        }
    }
    // Two header fields lie outside the signature: the package must start behind them.
    const std::string path = Write("file.exe", WithCertificateTable(setup, end));
    TPackTrailer trailer;
    // A DataStart of 300 puts the package start inside the stub's header area, which
    // WithCertificateTable filled in behind kPeMarkOffset.
    trailer.DataStart = 300;
    EXPECT_NE(PackageOutsideSignature(platform::File::OpenRead(path), trailer).find("header fields"), std::string::npos);
    // The layout reader must report the table offset exactly as written into the security
    // directory.
    EXPECT_EQ(ReadSignatureLayout(platform::File::OpenRead(path)).tableOffset, end);
}

// The agent a web setup makes from itself: the same package with the agent
// flag, without anything behind the stored end (a long signature included).
TEST_F(PackageFiles, AgentImageFromAWebSetupIsItsPackageWithTheAgentFlag) {
    PackageImage image;
    image.trailer.WebSetup = 1;
    for (const char* case_ : {"unsigned", "short signature", "long signature", "no stored end"}) {
        SCOPED_TRACE(case_);
        const std::string name = case_;
        // image is reused, so each pass sets storeEnd and signature again before building the
        // bytes.
        image.storeEnd = name != "no stored end";
        image.signature = name == "short signature" ? std::string(3000, 'S')
                          : name == "long signature" ? std::string(20000, 'S') : std::string();
        const std::string setup = image.Bytes();
        const std::string agent = AgentImageFromStub(setup);
        const std::string agentPath = Write("agent.exe", agent);
        TGFileInfo info(agentPath);
        EXPECT_TRUE(info.IsAutoUpdateProg());
        EXPECT_TRUE(info.IsWebSetup());
        EXPECT_EQ(info.WebInfo, image.headers[2]);
        // The agent stops at the trailer: any signature, short or long, is dropped.
        EXPECT_EQ(agent.size(), setup.size() - image.signature.size());
        // Only the last five bytes may differ. They hold the AutoUpdateProg byte at trailer offset
        // 69 and the trailer length, so everything in front of them, the stub included, is copied
        // unchanged.
        EXPECT_EQ(agent.substr(0, agent.size() - 5), setup.substr(0, agent.size() - 5));
    }
    // Input too short for a trailer is returned as it came.
    EXPECT_EQ(AgentImageFromStub("MZ"), "MZ");  // too short to carry a trailer
}

TEST_F(PackageFiles, TrailerAtFileEndWithoutStoredEnd) {
    struct Case {
        const char* name;
        bool stub;
        bool storeEnd;
    };
    // A data-only disk file, and a stub image whose end offset was cleared
    // (an agent written from a setup).
    for (const Case& c : {Case{"disk.002", false, true}, Case{"agent.exe", true, false}}) {
        PackageImage image;
        image.stub = c.stub;
        image.storeEnd = c.storeEnd;
        // kIsMultiDisk shows the trailer was found, since the flag can only come from it.
        image.trailer.PackFlags = pack::kIsMultiDisk;
        image.pieces = {pack::PieceHeader("big.cab", 1) + std::string(400, 'x')};
        std::string bytes = image.Bytes();
        // Without a stub Bytes() writes no StoredEnd, so this puts 100 into ordinary record bytes.
        // A file without the MZ and PE marks must not take it as an end offset.
        if (!c.stub) PutLE32(bytes, pack::kStoredEndLowOffset, 100);  // not an end offset here
        TGFileInfo info(Write(c.name, bytes));
        EXPECT_TRUE(info.IsMultiDisk()) << c.name;
        EXPECT_EQ(info.ProductInfo, image.headers[1]) << c.name;
    }
}

TEST_F(PackageFiles, OlderShorterTrailerFillsOnlyItsFields) {
    PackageImage image;
    image.trailer = DistinctTrailer();
    std::string bytes = image.Bytes();
    // Cut the trailer to its first 36 bytes plus a length of 40.
    const size_t trailerAt = bytes.size() - pack::kTrailerSize;
    // The first 36 bytes cover every field up to and including SpaceNeeded[1] (offsets 28..35).
    bytes.resize(trailerAt + 36);
    bytes += std::string(4, '\0');
    PutLE32(bytes, bytes.size() - 4, 40);
    // StoredEnd is written again because the file shrank by 34 bytes.
    PutLE32(bytes, pack::kStoredEndLowOffset, static_cast<uint32_t>(bytes.size()));

    TPackTrailer t;
    ReadTrailer(Write("old.exe", bytes), t);
    EXPECT_EQ(t.TrailerLength, 40u);
    EXPECT_EQ(t.PackMagic, pack::kPackMagic);
    // SpaceNeeded[1] is whole in the shortened trailer. SpaceNeeded[2], PackFlags and
    // AutoUpdateProg lie beyond it and read 0, and the length bytes are not taken as
    // SpaceNeeded[2].
    EXPECT_EQ(t.SpaceNeeded[1], 0x1C1C1C1Du);
    EXPECT_EQ(t.SpaceNeeded[2], 0u);
    EXPECT_EQ(t.PackFlags, 0);
    EXPECT_EQ(t.AutoUpdateProg, 0);
}

TEST_F(PackageFiles, ForeignMagicKeepsTrailerAndNoTexts) {
    PackageImage image;
    // With a foreign magic the trailer is still returned, so flags such as WebSetup stay readable,
    // but no header record is read.
    image.trailer.PackMagic = 0x12345678;
    image.trailer.WebSetup = 1;
    TGFileInfo info(Write("other.exe", image.Bytes()));
    EXPECT_EQ(info.trailer.PackMagic, 0x12345678u);
    EXPECT_TRUE(info.IsWebSetup());
    EXPECT_EQ(info.trailer.DataStart, kStubSize);  // not advanced
    EXPECT_EQ(info.LangTable, "");
    EXPECT_EQ(info.ProductInfo, "");
    EXPECT_EQ(info.WebInfo, "");
}

// An empty package means a trailer equal to a default-constructed one, no texts and no flags.
void ExpectEmptyPackage(const TGFileInfo& info, const std::string& what) {
    EXPECT_TRUE(SameTrailer(info.trailer, TPackTrailer{})) << what;
    EXPECT_EQ(info.LangTable, "") << what;
    EXPECT_EQ(info.ProductInfo, "") << what;
    EXPECT_EQ(info.WebInfo, "") << what;
    EXPECT_FALSE(info.IsWebSetup() || info.IsMultiDisk() || info.IsAutoUpdateProg()) << what;
}

TEST_F(PackageFiles, HostileFilesReadAsEmptyPackage) {
    PackageImage image;
    image.trailer.WebSetup = 1;
    // WebSetup is set in the good image, so a flag surviving in a damaged copy would show that
    // part of a bad trailer was kept.
    const std::string good = image.Bytes();
    const size_t size = good.size();
    // The trailer's DataStart lies at trailerAt + 4, and its length field in the last four bytes
    // of the file.
    const size_t trailerAt = size - pack::kTrailerSize;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const auto u32 = [](size_t v) { return static_cast<uint32_t>(v); };
    // Damage covers trailer lengths shorter than the length field or longer than the file,
    // DataStart and record lengths pointing beyond the end, StoredEnd halves written at 252 (low)
    // and 248 (high), and files too short to hold anything.
    const Case cases[] = {
        {"trailer length 0", [&](std::string& b) { PutLE32(b, size - 4, 0); }},
        {"trailer length 3", [&](std::string& b) { PutLE32(b, size - 4, 3); }},
        {"trailer length max", [&](std::string& b) { PutLE32(b, size - 4, 0xFFFFFFFF); }},
        {"trailer longer than file", [&](std::string& b) { PutLE32(b, size - 4, u32(size + 1)); }},
        {"DataStart past end", [&](std::string& b) { PutLE32(b, trailerAt + 4, u32(size + 10)); }},
        {"DataStart max", [&](std::string& b) { PutLE32(b, trailerAt + 4, 0xFFFFFFFF); }},
        {"DataStart at last bytes", [&](std::string& b) { PutLE32(b, trailerAt + 4, u32(size - 2)); }},
        {"header length huge", [&](std::string& b) { PutLE32(b, image.RecordOffset(0), 0x7FFFFFFF); }},
        {"header length negative", [&](std::string& b) { PutLE32(b, image.RecordOffset(0), 0xFFFFFFFB); }},
        {"second record past end", [&](std::string& b) { PutLE32(b, image.RecordOffset(1), u32(size)); }},
        {"web record past end", [&](std::string& b) { PutLE32(b, image.RecordOffset(2), u32(size)); }},
        {"StoredEnd beyond file", [&](std::string& b) { PutLE32(b, 252, u32(size + 100)); }},
        {"StoredEnd high half", [&](std::string& b) { PutLE32(b, 248, 1); }},
        {"StoredEnd below 4", [&](std::string& b) { PutLE32(b, 252, 2); }},
        {"0-byte file", [](std::string& b) { b.clear(); }},
        {"3-byte file", [](std::string& b) { b = "MZ\x01"; }},
        {"trailer length only", [](std::string& b) { b = std::string("\x4A\0\0\0", 4); }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string path = Write("hostile.exe", bytes);
        // Each case starts again from the good bytes, so only one fault is tested at a time.
        ExpectEmptyPackage(TGFileInfo(path), c.name);
        (void)FileChecksum(path, 0xFFFFFFFF);  // must stay within the file
        (void)FileChecksum(path, 0);
    }
    // A directory and a missing path must also give the empty package instead of an error.
    ExpectEmptyPackage(TGFileInfo(folder_.string()), "directory");
    ExpectEmptyPackage(TGFileInfo(Path("missing.exe")), "missing file");
}

// ---- Checksum ----------------------------------------------------------

std::string Words(std::initializer_list<uint32_t> words) {
    // Packs each value as a little-endian word, four bytes per word, in order.
    std::string out(4 * words.size(), '\0');
    size_t at = 0;
    for (uint32_t w : words) {
        PutLE32(out, at, w);
        at += 4;
    }
    return out;
}

// A stub image of the given size whose low StoredEnd half holds storedLow;
// the bytes from 512 on are fill.
std::string StubWithEnd(size_t size, uint32_t storedLow, char fill) {
    // The bytes in front of 512 are zeroed because the checksum of a stub image starts at offset
    // 512; the fill byte then makes every word after it count.
    std::string out(size, fill);
    std::fill(out.begin(), out.begin() + 512, '\0');
    out.replace(0, 2, "MZ");
    out.replace(pack::kPeMarkOffset, 2, "PE");
    PutLE32(out, pack::kStoredEndLowOffset, storedLow);
    return out;
}

TEST_F(PackageFiles, ChecksumHandComputedCases) {
    // Case sums worked by hand: in "five words" (20 bytes), a word counts only while more than
    // four bytes of the range remain after it, so 1w + 2w + 3w = 6w. "trailer of 8" leaves 12
    // bytes and only w. "wraps" is 3 * 0xFFFFFFFF taken modulo 2^32. "bonus per block": 8292 bytes
    // give two full blocks with more than four bytes behind each, so 2 * 1234.
    const uint32_t w = 0x11111111;
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t trailerLength;
        uint32_t sum;
    };
    const Case cases[] = {
        // The last two words before the trailer stay out.
        {"five words", Words({w, 2 * w, 3 * w, 4 * w, 5 * w}), 0, 6 * w},
        {"trailer of 8", Words({w, 2 * w, 3 * w, 4 * w, 5 * w}), 8, w},
        {"ragged end ignored", Words({w, 2 * w, 3 * w, 4 * w, 5 * w}) + "\xFF\xFF", 0, 10 * w},
        {"wraps", Words({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1}), 0, 0xFFFFFFFD},
        {"bonus per block", std::string(8192 + 100, '\0'), 0, 2 * 1234},
        {"no bonus once covered", std::string(4096, '\0'), 0, 0},
        {"bonus then tail", std::string(4105, '\0'), 0, 1234},
        {"trailer longer than file", Words({w, w, w, w}), 0xFFFFFFFF, 0},
        // 4096 bytes behind the header area, but StoredEnd claims 8192 more:
        // the full block and the empty block behind it both add 1234.
        {"empty last block", StubWithEnd(512 + 4096, 512 + 4096 + 8192, '\x01'), 0,
         0x01010101u * 1024u + 2 * 1234u},
        {"end offset beyond file", StubWithEnd(1024, 1000000, '\0'), 74, 1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileChecksum(Write("sum.bin", c.bytes), c.trailerLength), c.sum) << c.name;
    }
    // A missing file sums to 0.
    EXPECT_EQ(FileChecksum(Path("missing.bin"), 74), 0u);
}

// The checksum word by word and block by block, without shortcuts.
uint32_t BlockByBlockChecksum(const std::string& bytes, uint32_t trailerLength) {
    // Only the low half of StoredEnd, at offset 252, is read. When it is nonzero the sum starts at
    // 512 and the range ends there; otherwise the range is the whole file from offset 0.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const bool pe = bytes.size() >= 258 && bytes.compare(0, 2, "MZ") == 0 && bytes.compare(256, 2, "PE") == 0;
    const uint32_t low = pe ? pack::ReadLE32(data + 252) : 0;
    const size_t start = low > 0 ? 512 : 0;
    // remaining may go negative, when the trailer is longer than the range; then no word and no
    // bonus counts.
    int64_t remaining = static_cast<int64_t>(low > 0 ? low : bytes.size()) - trailerLength - start;
    uint32_t sum = 0;
    // The loop ends at the first block shorter than 4096. That block is empty when the bytes from
    // start form a whole number of blocks, or when StoredEnd lies beyond the file, and an empty
    // block can still add 1234.
    for (size_t at = start;;) {
        const size_t n = at < bytes.size() ? std::min<size_t>(4096, bytes.size() - at) : 0;
        for (size_t w = 0; w + 4 <= n; w += 4) {
            remaining -= 4;
            if (remaining > 4) sum += pack::ReadLE32(data + at + w);
        }
        if (remaining > 4) sum += 1234;
        at += n;
        if (n < 4096) return sum;
    }
}

TEST_F(PackageFiles, ChecksumMatchesBlockByBlockDefinition) {
    // A fixed seed makes the random contents the same on every run.
    std::mt19937 rng(52428800);
    // Sizes sit on and around multiples of 4096 and 65536, so block and buffer edges are crossed.
    const size_t sizes[] = {0, 3, 4095, 4096, 4097, 65535, 65536, 65537, 65536 + 512, 3 * 65536 + 4100};
    const uint32_t trailers[] = {0, 74, 4096, 70000, 0xFFFFFFFF};
    // Shifts put StoredEnd before, at and beyond the file end.
    const int64_t endShifts[] = {0, -1000, 5000, 65536};  // StoredEnd relative to the size
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        const std::string plain = Write("plain.bin", bytes);
        for (uint32_t t : trailers) {
            EXPECT_EQ(FileChecksum(plain, t), BlockByBlockChecksum(bytes, t)) << size << " T=" << t;
        }
        // The stub variants need room for the 512-byte header area and the marks. The random bytes
        // in that area stay as they are, since the checksum skips them.
        if (size < 1024) continue;
        for (int64_t shift : endShifts) {
            std::string stub = bytes;
            stub.replace(0, 2, "MZ");
            stub.replace(pack::kPeMarkOffset, 2, "PE");
            PutLE32(stub, pack::kStoredEndLowOffset, static_cast<uint32_t>(static_cast<int64_t>(size) + shift));
            const std::string path = Write("stub.exe", stub);
            for (uint32_t t : trailers) {
                EXPECT_EQ(FileChecksum(path, t), BlockByBlockChecksum(stub, t))
                    << size << " T=" << t << " end shift " << shift;
            }
        }
    }
}

TEST_F(PackageFiles, ChecksumLeavesStubHeaderAreaOut) {
    PackageImage image;
    std::string bytes = image.Bytes();
    const uint32_t sum = FileChecksum(Write("a.exe", bytes), 74);
    // Every header byte from 2 to 511 changes except the StoredEnd low half and the "PE" mark,
    // which decide where the sum starts and ends, so the sum must not move.
    for (size_t i = 2; i < 512; ++i) {
        if (i < 252 || i >= 258) bytes[i] = static_cast<char>(i);  // keep StoredEnd low half and "PE"
    }
    EXPECT_EQ(FileChecksum(Write("b.exe", bytes), 74), sum);
    // Offset 600 lies past 512 and inside the range, so flipping one bit there must change the
    // sum.
    bytes[600] ^= 1;
    EXPECT_NE(FileChecksum(Write("c.exe", bytes), 74), sum);
}

TEST_F(PackageFiles, ChecksumSizeLimitIsInclusive) {
    const std::string head = Words({0x01020304});
    // A zero-filled file exactly kChecksumLimit bytes long, with a single word at its start and no
    // stub, so the range starts at 0.
    const std::string path = Sized("big.bin", pack::kChecksumLimit, head);
    {
        std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
        // 40000000 is a multiple of 4, so the patched value lands on a whole word.
        patch.seekp(40000000);
        patch.write(Words({0x10000000}).data(), 4);
    }
    // 12800 blocks; the range ends inside the last one, so 12799 bonuses.
    EXPECT_EQ(FileChecksum(path, 74), 0x01020304u + 0x10000000u + 12799u * 1234u);

    // One byte over the limit, neither word counts and the sum is 1234 alone.
    fs::resize_file(path, pack::kChecksumLimit + 1);
    EXPECT_EQ(FileChecksum(path, 74), 1234u);
}

// ---- Accessors ---------------------------------------------------------

TEST_F(PackageFiles, RequiredSpaceFollowsClusterSize) {
    TGFileInfo info(Path("none.exe"));
    // Entry k holds 1000 + k, and the last entry is set to 0xFFFFFFFF.
    for (int k = 0; k < pack::kSpaceEntries; ++k) info.trailer.SpaceNeeded[k] = 1000 + k;
    info.trailer.SpaceNeeded[8] = 0xFFFFFFFF;
    const struct {
        uint32_t cluster;
        double space;
    } cases[] = {
        {0, 1000},    {128, 1000}, {511, 1000}, {512, 1001},  {1024, 1002},
        {4096, 1004}, {8191, 1004}, {65536, 4294967295.0}, {1u << 20, 4294967295.0},
    };
    // Clusters below 512 use entry 0. A cluster picks the largest k with 512 << (k - 1) at or
    // below it, so 8191 picks entry 4, and anything from 65536 up picks entry 8. The result is a
    // double, so 0xFFFFFFFF comes out as 4294967295.
    for (const auto& c : cases) EXPECT_EQ(info.RequiredSpaceForCluster(c.cluster), c.space) << c.cluster;
}

TEST_F(PackageFiles, ProductInfoFields) {
    struct Case {
        const char* productInfo;
        const char* infoFile;
        const char* originalFile;
        bool hide;
    };
    // Product info fields are URL, info path, agent exe, token and hide flag. The info file name
    // is the text after the last '\' or '/'. The original name is the text before the first dot
    // plus ".original", so "a.b.info" gives "a.original". Only "1" hides the setup.
    const Case cases[] = {
        {"|u|prod.info|a.exe|t|1|", "prod.info", "prod.original", true},
        {"|u|a.b.info|a.exe|t|0|", "a.b.info", "a.original", false},
        {"|u|C:\\Dir\\Sub\\a.b.info|a.exe|t|yes|", "a.b.info", "a.original", false},
        {"|u|http://host/dir/x.info|a.exe|t|", "x.info", "x.original", false},
    };
    for (const Case& c : cases) {
        TGFileInfo info(Path("none.exe"));
        info.ProductInfo = c.productInfo;
        EXPECT_EQ(info.InfoFileName(), c.infoFile) << c.productInfo;
        EXPECT_EQ(info.OriginalFileName(), c.originalFile) << c.productInfo;
        EXPECT_EQ(info.HideSetup(), c.hide) << c.productInfo;
        EXPECT_EQ(info.AgentUrl(), "u");
        EXPECT_EQ(info.AgentExeName(), "a.exe");
        EXPECT_EQ(info.AgentToken(false), "t");
    }
}

TEST_F(PackageFiles, MissingFieldsReadEmpty) {
    TGFileInfo info(Path("none.exe"));
    info.ProductInfo = "|http://agent/|";
    // A field counts only with a closing delimiter, so Full.exe and everything after it read
    // empty.
    info.WebInfo = "|http://web/|Full.exe";  // no closing delimiter
    EXPECT_EQ(info.AgentUrl(), "http://agent/");
    EXPECT_EQ(info.InfoFileName(), "");
    EXPECT_EQ(info.AgentExeName(), "");
    EXPECT_EQ(info.AgentToken(false), "");
    EXPECT_FALSE(info.HideSetup());
    EXPECT_EQ(info.WebUrl(), "http://web/");
    EXPECT_EQ(info.WebFileName(), "");
    EXPECT_EQ(info.WebSize(), "");
    EXPECT_FALSE(info.WebNoLocalCopy());
    EXPECT_EQ(info.WebToken(false), "");
}

TEST_F(PackageFiles, WebInfoFieldsAndDecodedTokens) {
    TGFileInfo info(Path("none.exe"));
    // Web info fields are URL, file name, no-local-copy flag, token and size. EncodeToken wraps
    // each value with its own key bytes.
    const std::string web = EncodeToken("web-value-1", "\x21\x52\x03\x04\x05\x06\x07\x08\x09");
    const std::string agent = EncodeToken("agent-value", "\x61\x17\x02\x01\x0a\x0b");
    info.WebInfo = "|http://web/dir/|Full.exe|1|" + web + "|123456|";
    info.ProductInfo = "|u|p.info|a.exe|" + agent + "|0|";
    EXPECT_EQ(info.WebUrl(), "http://web/dir/");
    EXPECT_EQ(info.WebFileName(), "Full.exe");
    EXPECT_TRUE(info.WebNoLocalCopy());
    EXPECT_EQ(info.WebSize(), "123456");
    // false returns the field as stored; true decodes it back to the value.
    EXPECT_EQ(info.WebToken(false), web);
    EXPECT_EQ(info.WebToken(true), "web-value-1");
    EXPECT_EQ(info.AgentToken(true), "agent-value");
}

TEST_F(PackageFiles, FlagAccessors) {
    using Accessor = bool (TGFileInfo::*)() const;
    const struct {
        uint8_t bit;
        Accessor flag;
    } bits[] = {
        {pack::kInformTempDrive, &TGFileInfo::InformTempDrive},
        {pack::kIsMultiDisk, &TGFileInfo::IsMultiDisk},
        {pack::kIsCdSet, &TGFileInfo::IsCdSet},
        {pack::kShowActivityBar, &TGFileInfo::ShowActivityBar},
        {pack::kStubLogBit, &TGFileInfo::StubLogBit},
    };
    // Each flag bit is set on its own, and only its own accessor may report it.
    for (const auto& b : bits) {
        TGFileInfo info(Path("none.exe"));
        info.trailer.PackFlags = b.bit;
        for (const auto& other : bits) EXPECT_EQ((info.*other.flag)(), other.bit == b.bit) << int(b.bit);
    }
    TGFileInfo info(Path("none.exe"));
    // WebSetup, MakeAgent, AskBeforeDownload and AutoUpdateProg are separate trailer fields, not
    // PackFlags bits, so setting two leaves the other two false.
    info.trailer.WebSetup = 1;
    info.trailer.MakeAgent = 1;
    EXPECT_TRUE(info.IsWebSetup());
    EXPECT_TRUE(info.MakeAgent());
    EXPECT_FALSE(info.AskBeforeDownload());
    EXPECT_FALSE(info.IsAutoUpdateProg());
}

// ---- Web token comparison ---------------------------------------------

TEST_F(PackageFiles, SameWebTokenNeedsTwoGoodEqualTokens) {
    const std::string a1 = EncodeToken("build-0042", "\x01\x02\x03\x04\x05\x06\x07");
    // The same value wrapped with different key bytes gives a different encoded text.
    const std::string a2 = EncodeToken("build-0042", "\x71\x62\x53\x44\x35\x26\x17");
    const std::string b = EncodeToken("build-0043", "\x01\x02\x03\x04\x05\x06\x07");
    const std::string damaged = "zzzzzzzzzzzzzzzzzzzz";
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {a1, a2, true},             // same value, different envelopes
        {a1, b, false},
        {damaged, damaged, false},  // both decode to random texts, which may coincide
        {a1, damaged, false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        TGFileInfo x(Path("none.exe"));
        TGFileInfo y(Path("none.exe"));
        // The token is the fourth web info field, after URL, file name and flag.
        x.WebInfo = "|u|f|0|" + c.first + "|1|";
        y.WebInfo = "|u|f|0|" + c.second + "|1|";
        EXPECT_EQ(SameWebToken(x, y), c.same) << c.first << " / " << c.second;
    }
}

}  // namespace
