// The extraction core on hand-made packages: the inflate bound, hostile
// records and piece names (nothing may be written outside the target), the
// checksum and magic checks, the walk's own rules (header records skipped,
// stored records, the engine entry, appended pieces) and write failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "package/PackFormat.h"
#include "package/PackX.h"
#include "package/UnPack.h"
#include "tests/unit/PackTestFiles.h"

#if !defined(_WIN32)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace {

namespace fs = std::filesystem;

using packtest::ReadFile;
using Record = std::pair<int32_t, std::string>;  // L and the bytes that follow

// Builds a stored record. A negative length marks the piece as kept as it is, while Compressed
// uses a positive one. For example, a piece header plus "engine" that comes to N bytes gives the
// length -N. The bytes are the piece header followed by the data.
Record Stored(const std::string& name, const std::string& data, uint32_t date = 0) {
    const std::string piece = pack::PieceHeader(name, date) + data;
    return {-static_cast<int32_t>(piece.size()), piece};
}

// compressBound sizes the buffer for the worst case, compress2 at level 6 fills it and sets size
// to the bytes actually written, and resize trims the rest.
std::string Deflate(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 6);
    out.resize(size);
    return out;
}

// The header and the data are deflated together as one stream, so a compressed record's length is
// the size of that stream, counted positive.
Record Compressed(const std::string& name, const std::string& data) {
    const std::string z = Deflate(pack::PieceHeader(name, 0) + data);
    return {static_cast<int32_t>(z.size()), z};
}

// A zlib stream of exactly size bytes that inflates to content: stored
// blocks of at most 65,535 bytes, then empty ones. Every block costs 5 bytes
// and the stream 6 more, so size - 6 - content.size() must be a multiple of 5
// and leave enough blocks.
std::string StoredBlockStream(const std::string& content, size_t size) {
    // The least size that works is the content, plus 6 bytes of stream header and Adler-32, plus
    // one 5-byte block head per 65,535 content bytes and one more. For example, 10 content bytes
    // need at least 10 + 6 + 5 = 21 bytes.
    if (size < content.size() + 6 + 5 * (content.size() / 65535 + 1)) {
        ADD_FAILURE() << size << " bytes cannot hold a stream of " << content.size() << " bytes";
        return std::string();
    }
    // Every byte beyond the content and the 6 framing bytes goes to block heads. For example, size
    // 26 with 10 content bytes gives (26 - 6 - 10) / 5 = 2 blocks: one holding the 10 bytes, then
    // an empty final one.
    const size_t blocks = (size - 6 - content.size()) / 5;
    std::string z = "\x78\x01";
    size_t at = 0;
    for (size_t b = 0; b < blocks; ++b) {
        // Each block takes up to 65,535 content bytes. Once the content is used up, n is 0 and the
        // remaining blocks are empty.
        const auto n = static_cast<uint16_t>(std::min<size_t>(65535, content.size() - at));
        // Per deflate's stored blocks, the first byte sets the final bit only on the last block.
        // LEN and its one's complement NLEN follow, low byte first.
        const uint8_t head[5] = {static_cast<uint8_t>(b + 1 == blocks ? 1 : 0), static_cast<uint8_t>(n),
                                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
        z.append(reinterpret_cast<const char*>(head), 5);
        z.append(content, at, n);
        at += n;
    }
    // The Adler-32 of the inflated content closes the stream, most significant byte first, and
    // makes up the last 4 of the 6 framing bytes.
    const uLong sum = adler32(1, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    for (int shift = 24; shift >= 0; shift -= 8) z.push_back(static_cast<char>(sum >> shift));
    // The checks fail if the content did not fit in the blocks, or if size - 6 - content was not a
    // multiple of 5.
    EXPECT_EQ(at, content.size());
    EXPECT_EQ(z.size(), size);
    return z;
}

// The longest piece header there is: the engine with arguments that fill it
// and ten date digits.
std::string LongestPieceHeader() {
    // The run of 'a' is sized so that the header, with its ten date digits, comes out at exactly
    // kMaxPieceHeaderSize, which the check below confirms.
    const std::string name = "Engine.exe*/" + std::string(pack::kMaxPieceHeaderSize - 26, 'a');
    const std::string header = pack::PieceHeader(name, 1087210874);
    EXPECT_EQ(header.size(), pack::kMaxPieceHeaderSize);
    return header;
}

// A package file put together record by record.
struct RawPackage {
    // When true, the package starts with the stub image, and Bytes writes the package end into the
    // stub's StoredEnd field.
    bool stub = true;
    // These are the two header records that every package here begins with. The walk counts them
    // in its record numbers but writes no file for them.
    std::vector<std::string> headers{"\x02", "|||||0|"};
    std::vector<Record> records;
    pack::TPackTrailer trailer = [] {
        pack::TPackTrailer t;
        t.FormatMark = 1;
        t.HeaderCount = 2;
        t.PackMagic = pack::kPackMagic;
        t.PackChecksum = pack::kChecksumSkipped;
        // This must match trailerLength below, which Bytes uses to size the trailer it actually
        // writes.
        t.TrailerLength = 74;
        return t;
    }();
    std::string filler;            // bytes between the last record and the trailer
    uint32_t trailerLength = 74;   // an older trailer is shorter
    std::string signature;         // bytes behind StoredEnd

    // Offset of the length field of record i (0-based, header records first).
    size_t Offset(size_t i) const {
        // The offset starts past the stub, if there is one, and then adds a 4-byte length field
        // plus the bytes of each earlier record. For example, with no stub and the default headers
        // of 1 and 7 bytes, Offset(2) = (4 + 1) + (4 + 7) = 16.
        size_t offset = stub ? packtest::kStubSize : 0;
        for (size_t k = 0; k < i; ++k) {
            // Indices past the header records index into records, shifted by the number of
            // headers.
            offset += 4 + (k < headers.size() ? headers[k].size() : records[k - headers.size()].second.size());
        }
        return offset;
    }

    // The layout is the stub, then each header record and record as an LE32 length followed by its
    // bytes, then the filler, the trailer and any signature.
    std::string Bytes() const {
        std::string out = stub ? packtest::StubImage() : std::string();
        pack::TPackTrailer t = trailer;
        // At this point out holds only the stub, so DataStart points at the first header record.
        // ChunkCount counts only the records that follow the headers.
        t.DataStart = static_cast<uint32_t>(out.size());
        t.ChunkCount = static_cast<uint32_t>(records.size());
        auto append = [&out](int32_t length, const std::string& bytes) {
            uint8_t l[4];
            pack::WriteLE32(l, static_cast<uint32_t>(length));
            out.append(reinterpret_cast<const char*>(l), 4);
            out += bytes;
        };
        for (const std::string& h : headers) append(static_cast<int32_t>(h.size()), h);
        for (const Record& r : records) append(r.first, r.second);
        out += filler;
        // The fields the trailer reaches, a longer one's own bytes, its length.
        const pack::TrailerBytes tb = pack::EncodeTrailer(t);
        // The encoded fields are copied up to the shorter of the two trailer sizes, less the
        // 4-byte length. For example, a 24-byte trailer takes 20 bytes of fields. A longer one
        // than kTrailerSize takes them all and is padded with zeros.
        const size_t fields = std::min<size_t>(trailerLength, pack::kTrailerSize) - 4;
        out.append(tb.begin(), tb.begin() + fields);
        out.append(trailerLength - 4 - fields, '\0');
        // The trailer's last 4 bytes hold its own length. Passing empty bytes writes just that
        // field.
        append(static_cast<int32_t>(trailerLength), "");
        // StoredEnd is set to the package size before the signature is added, so the signature
        // lies beyond the end the stub records.
        if (stub)
            pack::WriteLE32(reinterpret_cast<uint8_t*>(&out[pack::kStoredEndLowOffset]),
                            static_cast<uint32_t>(out.size()));
        return out + signature;
    }
};

class UnPackTest : public packtest::TestFolder {
protected:
    // Writes the package as setup.exe (with its real checksum when asked) and
    // extracts it into out.
    unpack::TExtractResult Extract(const RawPackage& raw, bool realChecksum = false, const Text& agent = Text()) {
        // The file is written first because FileChecksum reads it from disk. The checksum then
        // goes into the trailer's checksum field and the file is written again. Without
        // realChecksum, the trailer keeps whatever PackChecksum the package set.
        std::string bytes = raw.Bytes();
        const std::string path = Write("setup.exe", bytes);
        if (realChecksum) {
            // The trailer begins trailerLength bytes before the signature, and the checksum sits
            // kOffPackChecksum bytes into it.
            const size_t at = bytes.size() - raw.signature.size() - raw.trailerLength + pack::kOffPackChecksum;
            pack::WriteLE32(reinterpret_cast<uint8_t*>(&bytes[at]), FileChecksum(path, raw.trailerLength));
            Write("setup.exe", bytes);
        }
        return unpack::ExtractPackage(path, Path("out"), agent, events_);
    }

    // Nothing but setup.exe and the target folder in the test folder, and no
    // file named evil in it, beside it or in the current folder.
    void ExpectNothingOutside() {
        // Only setup.exe and out may exist in the test folder after an extraction.
        for (const std::string& name : Names()) EXPECT_TRUE(name == "setup.exe" || name == "out") << name;
        auto expectNoEvil = [](const fs::path& path) {
            EXPECT_EQ(path.filename().string().find("evil"), std::string::npos) << path;
        };
        // The check searches the whole test folder tree, the top level of its parent and of the
        // current folder, and the absolute path that one of the names aims at.
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) expectNoEvil(entry.path());
        for (const auto& entry : fs::directory_iterator(folder_.parent_path())) expectNoEvil(entry.path());
        for (const auto& entry : fs::directory_iterator(fs::current_path())) expectNoEvil(entry.path());
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }

    // Counts Step calls. The tests use the count to see that the bar moves once per file written,
    // not once per record.
    class Counting : public unpack::TExtractEvents {
    public:
        void Step() override { ++steps; }
        int steps = 0;
    };
    Counting events_;
};

// ---- Inflate ------------------------------------------------------------

TEST(DecompressText, InflatesWithinTheBoundAndRefusesEverythingElse) {
    // At 300,000 bytes, the text is large enough for the inflate to take several steps.
    const std::string text = packtest::TextBytes(300000, 1);
    const std::string limitFill(1000, 'x');
    std::string cut = Deflate(text);
    // Dropping the last 10 bytes cuts off the Adler-32 and part of the data, so the stream ends
    // early.
    cut.resize(cut.size() - 10);
    std::string flipped = Deflate(text);
    flipped[flipped.size() / 2] ^= 0x55;
    const struct {
        const char* what;
        std::string compressed;
        size_t limit;
        bool ok;
        const char* reason;
        std::string inflated;
    } cases[] = {
        {"text, in several steps", Deflate(text), text.size(), true, "", text},
        {"exactly the limit", Deflate(limitFill), 1000, true, "", limitFill},
        {"one byte beyond", Deflate(limitFill + "y"), 1000, false, "beyond 1000 bytes", ""},
        {"a bomb of zeros", Deflate(std::string(6 << 20, '\0')), pack::kMaxPieceContent, false, "beyond", ""},
        {"cut short", cut, text.size(), false, "ends early", ""},
        {"flipped bits", flipped, text.size(), false, "", ""},
        {"not zlib", "plain text, not a zlib stream", 1000, false, "", ""},
        {"empty", "", 1000, false, "ends early", ""},
        {"text again, after the failures", Deflate(text), pack::kMaxPieceContent, true, "", text},
    };
    // One buffer for all, as the extraction reuses its own.
    TByteBuffer out;
    // A case with an empty reason accepts any message, because find("") returns 0 and never npos.
    for (const auto& c : cases) {
        Text error;
        EXPECT_EQ(unpack::DecompressText(c.compressed, c.limit, out, error), c.ok) << c.what;
        EXPECT_NE(error.find(c.reason), Text::npos) << c.what << ": " << error;
        if (c.ok) {
            EXPECT_TRUE(out.view() == c.inflated) << c.what;
        }
    }
}

// ---- Hostile packages -------------------------------------------------------

TEST_F(UnPackTest, DamagedRecordsStopTheWalkNamingRecordAndOffset) {
    // Six MiB of zeros deflate to a small record that inflates past the bound.
    Record bomb = Compressed("bomb.bin", std::string(6 << 20, '\0'));
    Record flipped = Compressed("text.txt", packtest::TextBytes(50000, 2));
    flipped.second[flipped.second.size() / 2] ^= 0x55;
    // Read in several blocks, and then it has not ended.
    Record cut = Compressed("random.bin", packtest::RandomBytes(300000, 3));
    // The record length is cut along with the bytes, so the record fits the package and only the
    // stream is short.
    cut.second.resize(cut.second.size() - 100);
    cut.first = static_cast<int32_t>(cut.second.size());
    const struct {
        const char* what;
        Record bad;
        const char* reason;
    } cases[] = {
        {"length past the end", {1000, "only ten b"}, "runs past the package end"},
        {"INT_MIN", {INT_MIN, ""}, "-2147483648"},
        {"stored, one byte larger than any piece",
         {-static_cast<int32_t>(pack::kMaxPieceContent + 1), std::string(pack::kMaxPieceContent + 1, 'z')},
         "larger than any piece"},
        {"compressed, one byte beyond zlib's bound",
         {static_cast<int32_t>(pack::kMaxRecordSize + 1), std::string(pack::kMaxRecordSize + 1, 'z')},
         "larger than zlib makes of any piece"},
        {"inflates to one byte beyond the largest piece",
         Compressed("big.bin", std::string(pack::kMaxPieceContent + 1 - pack::PieceHeader("big.bin", 0).size(), 'b')),
         "inflates beyond 5243904 bytes"},
        {"zip bomb", bomb, "inflates beyond"},
        {"damaged stream", flipped, "zlib: "},
        {"stream cut short", cut, "zlib: the stream ends early"},
    };
    // The bad record sits between a good engine record and after.txt. Its 1-based record number is
    // 4, after the two header records and the engine, and its length field lies at 0-based
    // Offset(3). A missing after.txt shows that the walk stopped there.
    for (const auto& c : cases) {
        RawPackage raw;
        // The engine piece comes first, so the empty engineEntry checked below shows that a failed
        // walk reports no engine even after seeing one.
        raw.records = {Stored("Engine.exe*", "engine"), c.bad, Stored("after.txt", "after")};
        const unpack::TExtractResult result = Extract(raw);
        EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Damaged) << c.what;
        EXPECT_EQ(result.failure.record, 4u) << c.what;
        EXPECT_EQ(result.failure.offset, raw.Offset(3)) << c.what;
        EXPECT_NE(result.failure.reason.find(c.reason), Text::npos) << c.what << ": " << result.failure.reason;
        EXPECT_TRUE(result.engineEntry.empty()) << c.what;
        EXPECT_FALSE(fs::exists(Path("out/after.txt"))) << c.what;
        fs::remove_all(Path("out"));
    }
}

// ---- Bounds that every valid package keeps -----------------------------------

TEST(RecordBounds, AreWhatZlibAllowsForTheLargestPiece) {
    // The record bound is exactly zlib's worst case for the largest piece.
    EXPECT_EQ(compressBound(pack::kMaxPieceContent), pack::kMaxRecordSize);
    // A builder may deflate incompressible data with any strategy.
    const std::string piece = LongestPieceHeader() + packtest::RandomBytes(pack::kPieceSize, 20);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 8, strategy), Z_OK);
        std::string out(pack::kMaxRecordSize, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = static_cast<uInt>(out.size());
        // Z_STREAM_END from a single Z_FINISH call shows that the whole output fitted in a buffer
        // of kMaxRecordSize.
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END) << "strategy " << strategy;
        EXPECT_GT(z.total_out, piece.size()) << "strategy " << strategy;
        deflateEnd(&z);
    }
}

TEST_F(UnPackTest, RecordsUpToTheBoundsAreExtracted) {
    const std::string header = LongestPieceHeader();
    const std::string random = packtest::RandomBytes(pack::kPieceSize, 21);
    // The content that fills a stream of zlib's bound with stored blocks.
    const size_t spare = (pack::kMaxRecordSize - 6 - pack::kMaxPieceContent) % 5;
    // Cutting 5 - spare bytes from the content makes the room for block heads a multiple of 5. For
    // example, a spare of 3 cuts 2 bytes, and 3 + 2 = 5. With no spare, nothing is cut.
    const std::string atBound = header + random.substr(0, pack::kPieceSize - (spare == 0 ? 0 : 5 - spare));
    Record bound{static_cast<int32_t>(pack::kMaxRecordSize), StoredBlockStream(atBound, pack::kMaxRecordSize)};
    const struct {
        const char* what;
        Record record;
        std::string data;
    } cases[] = {
        {"stored, the largest piece", {-static_cast<int32_t>(pack::kMaxPieceContent), header + random}, random},
        {"compressed, the largest piece", {0, Deflate(header + random)}, random},
        {"compressed to exactly zlib's bound", bound, atBound.substr(header.size())},
        {"inflating to the largest piece", {0, Deflate(header + std::string(pack::kPieceSize, 'a'))},
         std::string(pack::kPieceSize, 'a')},
    };
    for (const auto& c : cases) {
        RawPackage raw;
        Record record = c.record;
        // A length of 0 in the table stands for "the deflated size", which is filled in here.
        if (record.first == 0) record.first = static_cast<int32_t>(record.second.size());
        raw.records = {record};
        const unpack::TExtractResult result = Extract(raw);
        ASSERT_FALSE(result.failure.failed()) << c.what << ": " << result.failure.Describe();
        // The engine entry is the piece name field of the header, the text between its first '|'
        // and the next, arguments included. The file itself is named by the part before '*'.
        EXPECT_EQ(result.engineEntry, header.substr(1, header.find('|', 1) - 1)) << c.what;
        EXPECT_TRUE(ReadFile(Path("out/Engine.exe")) == c.data) << c.what;
        fs::remove_all(Path("out"));
    }
    // The compressed form of the random piece is longer than the piece itself. This is why the
    // record bound lies above the piece bound.
    EXPECT_GT(cases[1].record.second.size(), pack::kMaxPieceContent);  // zlib made it longer
}

// A machine without the memory for the largest piece: the walk fails as a
// write failure naming the bytes it could not hold, and the process goes
// on. The test runs itself again in a fresh process whose address space is
// cut to just above its use before the walk starts.
TEST_F(UnPackTest, APieceMemoryCannotHoldIsAFailureNotACrash) {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs a POSIX address-space limit, which the sanitizers' shadow memory does not take";
#else
    // The parent run starts the same binary again with the variable set and only this test
    // selected, so the address-space cut applies to the child alone. A crash there makes
    // std::system return nonzero.
    if (std::getenv("STUB_TEST_MEMORY_CUT") == nullptr) {
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string command = "STUB_TEST_MEMORY_CUT=1 '" + std::string(self) +
                                    "' --gtest_filter=UnPackTest.APieceMemoryCannotHoldIsAFailureNotACrash >&2";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the run under the cut failed or crashed";
        return;
    }
    // Large blocks from fresh mappings (no threshold that grows as blocks
    // are freed), so the walk's piece buffer must come from beyond the cut.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    RawPackage raw;
    raw.records = {{0, Deflate(pack::PieceHeader("Engine.exe*", 0) + std::string(pack::kPieceSize, 'a'))}};
    raw.records[0].first = static_cast<int32_t>(raw.records[0].second.size());
    // The package is built and written before the cut, so only the extraction has to live within
    // it.
    const std::string path = Write("setup.exe", raw.Bytes());
    // Freed blocks are handed back first, so the measured size is close to what is really in use.
    malloc_trim(0);
    long pages = 0;
    // The first field of /proc/self/statm is the total program size in pages.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
    std::fclose(statm);
    // The limit is the present size plus 2 MiB of room, applied as both the soft and the hard
    // limit.
    const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (2u << 20);
    const struct rlimit cut = {limit, limit};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cut), 0);
    // The piece inflates to kPieceSize bytes of 'a'. The walk has to report the failed allocation
    // as a failure and not let it end the process.
    const unpack::TExtractResult result = unpack::ExtractPackage(path, Path("out"), Text(), events_);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Write) << result.failure.Describe();
    EXPECT_NE(result.failure.reason.find("no memory for"), std::string::npos) << result.failure.Describe();
#endif
}

// ---- Trailers of older builders ---------------------------------------------

TEST_F(UnPackTest, TheRecordsMayEndWhereATrailerOfAnyLengthBegins) {
    // Trailers of many lengths are tried, some with zero filler between the last record and the
    // trailer. Each combination runs with and without the real checksum.
    const struct {
        uint32_t length;
        size_t filler;
    } cases[] = {{24, 0}, {68, 0}, {72, 0}, {74, 0}, {75, 0}, {200, 0}, {68, 6}, {68, 4}, {72, 2}};
    for (const auto& c : cases) {
        for (bool realChecksum : {false, true}) {
            RawPackage raw;
            raw.trailerLength = c.length;
            raw.filler = std::string(c.filler, '\0');
            raw.records = {Stored("Engine.exe*", "engine"), Compressed("a.txt", packtest::TextBytes(5000, 22))};
            const unpack::TExtractResult result = Extract(raw, realChecksum);
            const std::string what = "trailer " + std::to_string(c.length) + ", filler " + std::to_string(c.filler) +
                                     (realChecksum ? ", real checksum" : ", checksum 1234");
            ASSERT_FALSE(result.failure.failed()) << what << ": " << result.failure.Describe();
            EXPECT_TRUE(result.checksumHeld) << what;
            // The 4 records are the two header records plus the engine and a.txt.
            EXPECT_EQ(result.records, 4u) << what;
            EXPECT_EQ(result.engineEntry, "Engine.exe*") << what;
            EXPECT_TRUE(ReadFile(Path("out/a.txt")) == packtest::TextBytes(5000, 22)) << what;
            fs::remove_all(Path("out"));
        }
    }
}

TEST_F(UnPackTest, ARecordRunningIntoTheTrailerIsDamaged) {
    for (uint32_t length : {68u, 72u, 74u, 200u}) {
        RawPackage raw;
        raw.trailerLength = length;
        Record last = Stored("a.txt", "data");
        // Making the stored length one more negative makes the record claim one byte more than it
        // holds, and that byte is the trailer's first.
        last.first -= 1;  // one byte more than the record holds: the trailer's first
        raw.records = {Stored("Engine.exe*", "engine"), last};
        // With the real checksum, the failure can only come from the record running into the
        // trailer.
        const unpack::TExtractResult result = Extract(raw, true);
        EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Damaged) << length;
        EXPECT_EQ(result.failure.record, 4u) << length;
        EXPECT_EQ(result.failure.offset, raw.Offset(3)) << length;
        EXPECT_NE(result.failure.reason.find("into the trailer"), Text::npos) << length << ": " << result.failure.reason;
        EXPECT_TRUE(result.engineEntry.empty()) << length;
        EXPECT_FALSE(fs::exists(Path("out/a.txt"))) << length;
        fs::remove_all(Path("out"));
    }
}

TEST_F(UnPackTest, PieceNamesThatLeaveTheTargetAreRefused) {
    const char* const names[] = {
        "../evil.txt",
        "..\\evil.txt",
        "sub/../../evil.txt",
        "sub\\..\\..\\evil.txt",
        "/tmp/evil.txt",
        "\\evil.txt",
        "C:evil.txt",
        "C:\\evil.txt",
        "c:/evil.txt",
        "..",
        "CON",
        "nul.txt",
        "LPT1",
        ". .",
        "",
        "*evil",
        "a//evil",
        "evil/",
    };
    // Each name sits in record 4. It must be refused before anything is written, anywhere.
    for (const char* name : names) {
        RawPackage raw;
        raw.records = {Stored("Engine.exe*", "engine"), Stored(name, "evil")};
        const unpack::TExtractResult result = Extract(raw);
        EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Damaged) << name;
        EXPECT_EQ(result.failure.record, 4u) << name;
        EXPECT_NE(result.failure.reason.find("would leave the target folder"), Text::npos) << name;
        EXPECT_TRUE(result.engineEntry.empty()) << name;
        ExpectNothingOutside();
        fs::remove_all(Path("out"));
    }
}

TEST(PieceNames, PlainNamesAndSubfoldersInsideAreSafe) {
    // Dots within a name, device-like names that are not devices, and subfolders are all accepted.
    for (const char* name : {"Engine.exe", "00000#a.txt", "a..b", "..a", "a.", "sub/file.txt", "sub\\file.txt",
                             "CONFIG.SYS", "COM10", "name with blanks.txt"}) {
        EXPECT_TRUE(pack::IsSafePieceName(name)) << name;
    }
    // A flat name has no folder separator of either kind.
    EXPECT_TRUE(pack::IsFlatPieceName("00000#a.txt"));
    EXPECT_FALSE(pack::IsFlatPieceName("sub/file.txt"));
    EXPECT_FALSE(pack::IsFlatPieceName("sub\\file.txt"));
}

TEST_F(UnPackTest, ABadChecksumOrMagicExtractsNothing) {
    RawPackage raw;
    raw.records = {Stored("a.txt", "data"), Stored("Engine.exe*", "engine")};
    // The sound package must extract with its own checksum before its variants are tried.
    ASSERT_FALSE(Extract(raw, true).failure.failed());
    fs::remove_all(Path("out"));

    // The checksum of the sound package, on a package with one byte changed.
    RawPackage damaged = raw;
    // This is the checksum of the sound package just written. The one-byte change to "dbta" keeps
    // every size the same, so only the checksum can notice it.
    damaged.trailer.PackChecksum = FileChecksum(Path("setup.exe"), 74);
    damaged.records[0] = Stored("a.txt", "dbta");
    unpack::TExtractResult result = Extract(damaged);
    EXPECT_FALSE(result.checksumHeld);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Damaged);
    EXPECT_NE(result.failure.reason.find("checksum"), Text::npos);
    // No out folder means the checksum is checked before any folder or file is made.
    EXPECT_FALSE(fs::exists(Path("out")));

    RawPackage foreign = raw;
    foreign.trailer.PackMagic = 0x12345678;
    result = Extract(foreign);
    EXPECT_NE(result.failure.reason.find("PackMagic"), Text::npos);
    EXPECT_FALSE(fs::exists(Path("out")));

    RawPackage shortHead = raw;
    // The trailer claims 5 header records, but the file holds only 2 and no pieces.
    shortHead.trailer.HeaderCount = 5;
    shortHead.records.clear();
    result = Extract(shortHead);
    EXPECT_NE(result.failure.reason.find("inside its header records"), Text::npos);
}

// ---- The walk's own rules -------------------------------------------------

TEST_F(UnPackTest, HeaderRecordsAreSkippedAndTheEngineIsTheFirstStarredPiece) {
    RawPackage raw;
    // A third header record goes with HeaderCount 3. The walk must skip it like the first two.
    raw.headers.push_back("|http://w/|Full.exe|0|tok|12|");
    raw.trailer.HeaderCount = 3;
    // The engine's name carries arguments and a date.
    raw.records = {Stored("Engine.exe*/X", "engine", 1087210874),
                   {0, ""},
                   {-10, std::string("\0no header", 10)},
                   Compressed("readme.txt", "hello")};
    // The signature lies beyond StoredEnd and must not be mistaken for records or trailer.
    raw.signature = "SIGNATURE BYTES AFTER THE PACKAGE";
    const unpack::TExtractResult result = Extract(raw, true);
    ASSERT_FALSE(result.failure.failed()) << result.failure.Describe();
    EXPECT_TRUE(result.checksumHeld);
    EXPECT_EQ(result.engineEntry, "Engine.exe*/X");
    EXPECT_EQ(result.records, 7u);
    EXPECT_EQ(result.pieces, 2u);
    EXPECT_EQ(Names("out"), (std::vector<std::string>{"Engine.exe", "readme.txt"}));
    EXPECT_EQ(ReadFile(Path("out/Engine.exe")), "engine");
    EXPECT_EQ(packtest::DosDateOf(Path("out/Engine.exe")), 1087210874u);
    EXPECT_EQ(ReadFile(Path("out/readme.txt")), "hello");
}

TEST_F(UnPackTest, PiecesOfOneNameAreAppendedAndStepTheBarOnce) {
    // The stale file shows that the first piece of a name replaces it, not extends it.
    Write("out/a.txt", "stale bytes of an earlier run");
    RawPackage raw;
    raw.records = {Stored("a.txt", "first "), Compressed("a.txt", "second"), Stored("b.txt", "b")};
    const unpack::TExtractResult result = Extract(raw);
    ASSERT_FALSE(result.failure.failed()) << result.failure.Describe();
    // The later piece of the same name is appended to the first.
    EXPECT_EQ(ReadFile(Path("out/a.txt")), "first second");
    // Two steps are counted for two files from three records.
    EXPECT_EQ(events_.steps, 2);
    // No piece name carries '*', so there is no engine entry.
    EXPECT_TRUE(result.engineEntry.empty());
}

TEST_F(UnPackTest, PiecesOfSubfoldersAreWrittenIntoTheirFoldersInsideTheTarget) {
    RawPackage raw;
    // Backslashes in piece names become folders under the target, and pieces of one name are
    // joined there too.
    raw.records = {Stored("00000#bin\\tool.exe", "tool "), Compressed("00000#bin\\tool.exe", "joined"),
                   Stored("00001#bin\\lib\\x.dll", "x"), Stored("00002#top.txt", "t")};
    const unpack::TExtractResult result = Extract(raw);
    ASSERT_FALSE(result.failure.failed()) << result.failure.Describe();
    EXPECT_EQ(ReadFile(Path("out/00000#bin/tool.exe")), "tool joined");
    EXPECT_EQ(ReadFile(Path("out/00001#bin/lib/x.dll")), "x");
    EXPECT_EQ(ReadFile(Path("out/00002#top.txt")), "t");
    EXPECT_EQ(events_.steps, 3);
}

TEST_F(UnPackTest, TheFilesOfASetAreTheSourceAndTheDiskFilesThatFollowIt) {
    // The set starts at the source and takes numbered disk files in sequence. The gap at .004
    // stops it, so .005 is left out.
    for (const char* name : {"set.exe", "set.exe.002", "set.exe.003", "set.exe.005", "one.exe"}) Write(name, "x");
    EXPECT_EQ(unpack::DiskFilesFrom(Path("set.exe")),
              (std::vector<Text>{Path("set.exe"), Path("set.exe.002"), Path("set.exe.003")}));
    EXPECT_EQ(unpack::DiskFilesFrom(Path("set.exe.002")), (std::vector<Text>{Path("set.exe.002"), Path("set.exe.003")}));
    EXPECT_EQ(unpack::DiskFilesFrom(Path("one.exe")), (std::vector<Text>{Path("one.exe")}));
}

TEST_F(UnPackTest, WriteAndFolderFailuresAreReportedNotPassedOver) {
    // A folder takes the piece's name, so the file cannot be opened for writing.
    fs::create_directories(Path("out/a.txt"));
    RawPackage raw;
    raw.records = {Stored("Engine.exe*", "e"), Stored("a.txt", "data")};
    unpack::TExtractResult result = Extract(raw);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Write);
    EXPECT_EQ(result.failure.file, unpack::PiecePath(Path("out"), "a.txt"));
    EXPECT_TRUE(result.engineEntry.empty());

    Write("out/plain.txt", "a file where a piece's folder should be");
    // plain.txt is a file, so the folder of plain.txt\b.txt cannot be made.
    raw.records = {Stored("Engine.exe*", "e"), Stored("plain.txt\\b.txt", "data")};
    result = Extract(raw);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Write);
    EXPECT_EQ(result.failure.reason, "its folder cannot be made");

    Write("file.txt", "a file where the target's parent should be");
    // This reuses setup.exe from above. The target's parent is a file, which makes the target
    // folder fail before any piece is read.
    result = unpack::ExtractPackage(Path("setup.exe"), Path("file.txt/sub"), "", events_);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Folder);
}

TEST_F(UnPackTest, TheAgentIsWrittenOnlyForAnExeSourceAndAPlainName) {
    RawPackage raw;
    // The fourth field of the second header record names the agent file.
    raw.headers[1] = "|||ProdAU.exe||0|";
    raw.trailer.MakeAgent = 1;
    raw.records = {Stored("Engine.exe*", "e")};
    ASSERT_FALSE(Extract(raw, false, "ProdAU.exe").failure.failed());
    const std::string setup = ReadFile(Path("setup.exe"));
    // head is where the first piece record begins. The agent holds the stub and the header records
    // and then only a 74-byte trailer.
    const size_t head = raw.Offset(2);
    const std::string agent = ReadFile(Path("out/ProdAU.exe"));
    ASSERT_EQ(agent.size(), head + 74);
    // Its end offset is its own end: a signature appended later lies behind it.
    const std::string end = {static_cast<char>(agent.size() & 0xFF), static_cast<char>((agent.size() >> 8) & 0xFF), 0, 0};
    // The 8 bytes hold a zero high part followed by the low part, the agent's own end.
    EXPECT_EQ(agent.substr(pack::kStoredEndHighOffset, 8), std::string(4, '\0') + end);
    // Everything from the PE mark up to the pieces is copied unchanged from setup.exe.
    EXPECT_EQ(agent.substr(pack::kPeMarkOffset, head - pack::kPeMarkOffset),
              setup.substr(pack::kPeMarkOffset, head - pack::kPeMarkOffset));
    EXPECT_EQ(agent[head + pack::kOffAutoUpdateProg], 1);
    EXPECT_EQ(agent[head + pack::kOffMakeAgent], 1);

    fs::remove_all(Path("out"));
    // The same package named .bin is not an exe source, so no agent is written.
    Write("setup.bin", setup);
    ASSERT_FALSE(unpack::ExtractPackage(Path("setup.bin"), Path("out"), "ProdAU.exe", events_).failure.failed());
    EXPECT_FALSE(fs::exists(Path("out/ProdAU.exe")));

    // An agent name that climbs out of the target is refused as damage.
    const unpack::TExtractResult result =
        unpack::ExtractPackage(Path("setup.exe"), Path("out"), "../evil.exe", events_);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Damaged);
    fs::remove(Path("setup.bin"));
    ExpectNothingOutside();
}

}  // namespace
