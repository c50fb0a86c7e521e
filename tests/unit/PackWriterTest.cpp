// The builder's writer against the reader and the extraction: round trips of
// files from 1 KB to tens of MB with every trailer field, stored and
// compressed pieces, deterministic output, the worked values (a DOS date,
// SpaceNeeded rounding, the 52,428,800-byte checksum boundary), multi-disk
// sets walked by the extraction, and the errors that leave no output behind.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "package/PackWriter.h"
#include "package/PackX.h"
#include "package/UnPack.h"
#include "tests/unit/PackTestFiles.h"
#include "util/Dates.h"
#include "util/Numbers.h"

namespace {

namespace fs = std::filesystem;

using pack::TPackTrailer;
using packtest::RandomBytes;
using packtest::ReadFile;
using packtest::TextBytes;

// Progress and disk requests as the extraction makes them.
class RecordingEvents : public unpack::TExtractEvents {
public:
    // Records each maximum the extraction gives its progress range, in call order; the multi-disk
    // test expects exactly {0, 5}.
    void SetRange(uint32_t max) override { ranges.push_back(max); }
    // Counts progress steps; the multi-disk test expects one per extracted piece plus one per disk
    // after the first.
    void Step() override { ++steps; }
    // Every requested disk path is recorded before the cancel check, so a refused request still
    // appears in disks.
    bool FetchDisk(const Text& path, int number) override {
        disks.push_back(path);
        // Refuses only the disk whose number equals cancelAt and then skips the base class; any
        // other number gets the base TExtractEvents answer. With the default cancelAt of 0, only a
        // request for disk 0 would be refused.
        return number != cancelAt && TExtractEvents::FetchDisk(path, number);
    }
    std::vector<uint32_t> ranges;
    std::vector<Text> disks;
    int steps = 0;
    int cancelAt = 0;
};

// Record lengths (L) of the chunk records, by piece name.
class LengthSink : public unpack::TPieceSink {
public:
    // Keeps the signed record length per piece name, so a later piece of the same name overwrites
    // an earlier one. It returns a default-constructed failure, and the tests then expect the walk
    // itself not to fail.
    unpack::TExtractFailure Piece(const unpack::TPiece& piece) override {
        lengths[piece.name] = piece.length;
        return {};
    }
    // A negative length marks a stored record and a positive one a compressed record, so tests
    // only compare the sign against their expectation.
    std::map<Text, int32_t> lengths;
};

// Builds packages inside the per-test folder and remembers each source's bytes under its extracted
// name, so any test can compare the extraction with what went in.
class PackWriterTest : public packtest::TestFolder {
public:
    // Each call rewrites stub.exe with a fresh 32-bit stub, which undoes a stub spoiled by an
    // earlier loop case. The build block is exactly kBuildBlockDataSize 'b' bytes, so the
    // round-trip test can find it verbatim in the output.
    pack::TPackPlan Plan() {
        pack::TPackPlan plan;
        plan.stubPath = Write("stub.exe", packtest::StubImage());
        plan.outputPath = Path("setup.exe");
        plan.headerRecords = {"\x02", "|||||0|"};
        plan.buildBlock = std::string(pack::kBuildBlockDataSize, 'b');
        return plan;
    }

    void Add(pack::TPackPlan& plan, const std::string& name, const std::string& bytes, uint32_t date = 0) {
        plan.files.push_back(pack::TPackSource{name, Write("in/" + std::to_string(plan.files.size()), bytes, date)});
        sources_[name.substr(0, name.find('*'))] = bytes;
    }

    // A failed build is only an EXPECT failure with the writer's error text, so the test goes on
    // and gets whatever outputs the summary holds: the setup first, then any continuation disks.
    std::vector<Text> Build(const pack::TPackPlan& plan) {
        pack::TPackSummary summary;
        Text error;
        EXPECT_TRUE(pack::WritePackage(plan, summary, error)) << error;
        return summary.outputs;
    }

    // The file as the engine would join it from its extracted pieces.
    std::string Joined(const std::string& folder, const std::string& name) {
        // A file in one piece is just its own bytes. Otherwise pieces 2, 3, … named by PieceName
        // are appended until the first missing number.
        std::string bytes = ReadFile(folder_ / folder / name);
        for (int k = 2; fs::exists(folder_ / folder / pack::PieceName(name, k)); ++k) {
            bytes += ReadFile(folder_ / folder / pack::PieceName(name, k));
        }
        return bytes;
    }

    void ExpectExtractedSources(const std::string& folder) {
        // Uses EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch of multi-megabyte contents
        // prints only the name.
        for (const auto& source : sources_) EXPECT_TRUE(Joined(folder, source.first) == source.second) << source.first;
    }

protected:
    std::map<std::string, std::string> sources_;
};

TEST_F(PackWriterTest, FilesFromOneKilobyteToTensOfMegabytesRoundTripWithEveryField) {
    pack::TPackPlan plan = Plan();
    // Three records replace the default two; HeaderCount must then be 3, and TGFileInfo returns
    // them in this order as LangTable, ProductInfo and WebInfo.
    plan.headerRecords = {"#|ENGLISH|s0=Title|#", "|http://a/|p.info|ProdAU.exe|tok|1|", "|http://w/|Full.exe|0|wt|9|"};
    plan.packFlags = pack::kInformTempDrive | pack::kShowActivityBar | pack::kStubLogBit;
    plan.webSetup = 1;
    plan.askBeforeDownload = 1;
    plan.makeAgent = 1;
    plan.workers = 2;
    Add(plan, "Engine.exe*/X", RandomBytes(1024, 1), 1087210874);
    Add(plan, "setup.inf", TextBytes(100000, 2));
    Add(plan, "00000#small.bin", RandomBytes(1024, 3));
    Add(plan, "00001#empty.txt", "");
    // Exactly one piece, then one byte over, which must split into two pieces.
    Add(plan, "00002#one.bin", RandomBytes(pack::kPieceSize, 4));
    Add(plan, "00003#two.txt", TextBytes(pack::kPieceSize + 1, 5));
    Add(plan, "00004#big.bin", RandomBytes(12000000, 6) + TextBytes(11000000, 7));
    ASSERT_EQ(Build(plan), std::vector<Text>{Path("setup.exe")});
    const std::string setup = ReadFile(Path("setup.exe"));

    TPackTrailer raw;
    ReadTrailer(Path("setup.exe"), raw);
    EXPECT_EQ(raw.FormatMark, 1);
    EXPECT_EQ(raw.HeaderCount, 3);
    EXPECT_EQ(raw.Reserved, 0);
    EXPECT_EQ(raw.DataStart, packtest::kStubSize);
    EXPECT_EQ(raw.ChunkCount, 12u);
    EXPECT_EQ(raw.PackMagic, pack::kPackMagic);
    // The checksum is recomputed over setup.exe by FileChecksum, given the 74-byte trailer length
    // that TrailerLength also reports.
    EXPECT_EQ(raw.PackChecksum, FileChecksum(Path("setup.exe"), 74));
    EXPECT_NE(raw.PackChecksum, pack::kChecksumSkipped);
    EXPECT_EQ(raw.Opaque1, (std::array<uint8_t, 8>{}));
    // Files of more than one piece count twice in entry 0: once for their pieces and once for the
    // joined file. Here those are two.txt and the 23,000,000-byte big.bin. The other files count
    // once, and the empty file adds nothing.
    const uint64_t pieced = (pack::kPieceSize + 1) + 23000000;
    EXPECT_EQ(raw.SpaceNeeded[0], 1024 + 100000 + 1024 + pack::kPieceSize + 2 * pieced);
    // The engine is flagged false so its pieces count as one file, matching the SpaceNeededFor
    // cases below.
    EXPECT_EQ(raw.SpaceNeeded,
              pack::SpaceNeededFor(
                  {{1024, false}, {100000}, {1024}, {0}, {pack::kPieceSize}, {pack::kPieceSize + 1}, {23000000}}));
    EXPECT_EQ(raw.Opaque2, 0);
    EXPECT_EQ(raw.PackFlags, pack::kInformTempDrive | pack::kShowActivityBar | pack::kStubLogBit);
    EXPECT_EQ(raw.WebSetup, 1);
    EXPECT_EQ(raw.AskBeforeDownload, 1);
    EXPECT_EQ(raw.MakeAgent, 1);
    EXPECT_EQ(raw.AutoUpdateProg, 0);
    EXPECT_EQ(raw.TrailerLength, 74u);

    platform::File file = platform::File::OpenRead(Path("setup.exe"));
    EXPECT_TRUE(IsPeFile(file));
    // The end offset written into the image's end slots must equal the whole setup length.
    EXPECT_EQ(StoredEnd(file), setup.size());
    // The plan's block replaces the stub's dots right after the block head.
    EXPECT_EQ(setup.substr(packtest::kBlockAt + 9, pack::kBuildBlockDataSize), plan.buildBlock);

    const TGFileInfo info(Path("setup.exe"));
    EXPECT_EQ(info.LangTable, plan.headerRecords[0]);
    EXPECT_EQ(info.ProductInfo, plan.headerRecords[1]);
    EXPECT_EQ(info.WebInfo, plan.headerRecords[2]);
    // DataStart equals kStubSize here, so head is the stub image as the writer patched it.
    const uint32_t head = info.trailer.DataStart;

    unpack::TExtractEvents events;
    // "ProdAU.exe" names the agent to write, the same name the product header record carries.
    const unpack::TExtractResult result = unpack::ExtractPackage(Path("setup.exe"), Path("out"), "ProdAU.exe", events);
    ASSERT_FALSE(result.failure.failed()) << result.failure.Describe();
    EXPECT_TRUE(result.checksumHeld);
    EXPECT_EQ(result.engineEntry, "Engine.exe*/X");
    EXPECT_EQ(result.pieces, 12u);
    ExpectExtractedSources("out");
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const std::string name = plan.files[i].name.substr(0, plan.files[i].name.find('*'));
        // Each extracted file must bear its source's DOS date, whether set by Write or left as the
        // file system gave it.
        EXPECT_EQ(packtest::DosDateOf(Path("out/" + name)), packtest::DosDateOf(plan.files[i].path)) << name;
    }

    // The agent: the setup's head with its own end as the end offset (so
    // that a signature appended to it is passed over), then the setup's
    // trailer with AutoUpdateProg 1.
    const std::string agent = ReadFile(Path("out/ProdAU.exe"));
    // The agent holds no chunk records: only the head plus the 74-byte trailer.
    ASSERT_EQ(agent.size(), head + 74u);
    EXPECT_EQ(StoredEnd(platform::File::OpenRead(Path("out/ProdAU.exe"))), agent.size());
    std::string expected = setup.substr(0, head);
    // The expected head has both end slots zeroed, then the agent length little-endian in the low
    // slot. With head 2048, the length 2122 (0x084A) gives the bytes 0x4A, 0x08, 0, 0.
    expected.replace(pack::kStoredEndHighOffset, 8, std::string(8, '\0'));
    const uint32_t end = static_cast<uint32_t>(agent.size());
    for (int i = 0; i < 4; ++i) expected[pack::kStoredEndLowOffset + i] = static_cast<char>(end >> (8 * i));
    EXPECT_TRUE(agent.compare(0, head, expected) == 0);
    EXPECT_EQ(agent[head + pack::kOffAutoUpdateProg], 1);
    // Trailer bytes 1 to 60 of the agent match the setup's (the setup trailer starts at size −
    // 74), so only the bytes outside that range may differ.
    EXPECT_EQ(agent.substr(head + 1, 60), setup.substr(setup.size() - 73, 60));
}

// Record lengths: stored pieces are negative, compressed ones positive.
TEST_F(PackWriterTest, IncompressiblePiecesAreStoredUnlessEveryPieceIsCompressed) {
    pack::TPackPlan plan = Plan();
    Add(plan, "random.bin", RandomBytes(pack::kPieceSize, 8));
    Add(plan, "text.txt", TextBytes(70000, 9));
    // A compressed record of random data must exceed this, its header plus the raw piece, because
    // compression makes it grow.
    const int piece = static_cast<int>(pack::PieceHeader("random.bin", 0).size() + pack::kPieceSize);
    const struct {
        int level;
        bool compressAll;
        bool randomStored, textStored;
    } cases[] = {{6, false, true, false}, {0, false, true, true}, {1, true, false, false}, {9, true, false, false}};
    // The same plan is rebuilt for each case, overwriting setup.exe, and out is removed at the end
    // so each extraction starts empty.
    for (const auto& c : cases) {
        plan.level = c.level;
        plan.compressAll = c.compressAll;
        Build(plan);
        unpack::TExtractEvents events;
        LengthSink sink;
        ASSERT_FALSE(unpack::WalkPackage(Path("setup.exe"), {}, events, sink).failure.failed()) << c.level;
        EXPECT_EQ(sink.lengths["random.bin"] < 0, c.randomStored) << c.level;
        EXPECT_EQ(sink.lengths["text.txt"] < 0, c.textStored) << c.level;
        // Compressed anyway, incompressible data grows, within zlib's bound.
        if (c.compressAll) {
            EXPECT_GT(sink.lengths["random.bin"], piece) << c.level;
            EXPECT_LE(sink.lengths["random.bin"], static_cast<int>(pack::kMaxRecordSize)) << c.level;
        }
        ASSERT_FALSE(unpack::ExtractPackage(Path("setup.exe"), Path("out"), "", events).failure.failed());
        ExpectExtractedSources("out");
        fs::remove_all(Path("out"));
    }
}

TEST_F(PackWriterTest, SameInputsGiveIdenticalBytesWhateverTheThreadCount) {
    pack::TPackPlan plan = Plan();
    // Both sources span several pieces (1.5 and just over 2), so there is work to share across
    // workers.
    Add(plan, "a.bin", RandomBytes(3 * pack::kPieceSize / 2, 10));
    Add(plan, "b.txt", TextBytes(2 * pack::kPieceSize + 17, 11));
    plan.workers = 1;
    Build(plan);
    const std::string first = ReadFile(Path("setup.exe"));
    plan.workers = 4;
    Build(plan);
    // Output must be byte-identical between one worker and four.
    EXPECT_TRUE(ReadFile(Path("setup.exe")) == first);
}

// A 32-bit and a 64-bit stub of the same size carry the same package: the
// images differ in their own bytes only, and each reads and extracts alike.
TEST_F(PackWriterTest, ThirtyTwoAndSixtyFourBitStubsCarryTheSamePackage) {
    pack::TPackPlan plan = Plan();
    Add(plan, "Engine.exe*/X", RandomBytes(5000, 12));
    Add(plan, "00000#c.txt", TextBytes(300000, 13));
    std::map<int, std::string> setups;
    for (int bits : {32, 64}) {
        // Overwrites the stub the plan already points at; stubPath itself is unchanged.
        Write("stub.exe", packtest::StubImage(bits));
        Build(plan);
        setups[bits] = ReadFile(Path("setup.exe"));
        const auto* image = reinterpret_cast<const uint8_t*>(setups[bits].data());
        // ImageBits reads the optional-header magic back from the built setup.
        EXPECT_EQ(pack::ImageBits(image, setups[bits].size()), bits);
        unpack::TExtractEvents events;
        EXPECT_FALSE(unpack::ExtractPackage(Path("setup.exe"), Path("out" + std::to_string(bits)), "", events)
                         .failure.failed());
        ExpectExtractedSources("out" + std::to_string(bits));
    }
    // Everything from kStubSize on, trailer included, must match, so the two setups differ only
    // within the stub.
    EXPECT_EQ(setups[32].substr(packtest::kStubSize), setups[64].substr(packtest::kStubSize));
    // Reads the last build, the 64-bit one: one chunk each for the 5000-byte engine and the
    // 300000-byte text.
    EXPECT_EQ(TGFileInfo(Path("setup.exe")).trailer.ChunkCount, 2u);
}

// ---- Worked values ------------------------------------------------------

TEST_F(PackWriterTest, DosDate1087210874TravelsFromFileToPieceToExtractedFile) {
    pack::TPackPlan plan = Plan();
    Add(plan, "Engine.exe*", "engine", 1087210874);
    Build(plan);
    // The date is found in plain decimal between bars after the full entry name, so that field is
    // not compressed in the package.
    EXPECT_NE(ReadFile(Path("setup.exe")).find("|Engine.exe*|1087210874|"), std::string::npos);
    unpack::TExtractEvents events;
    ASSERT_FALSE(unpack::ExtractPackage(Path("setup.exe"), Path("out"), "", events).failure.failed());
    const uint32_t date = packtest::DosDateOf(Path("out/Engine.exe"));
    EXPECT_EQ(date, 1087210874u);
    // Decoding 1087210874 must give 2012-06-13 16:43:52.
    const CivilTime t = CivilFromDosDateTime(date);
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2012, 6, 13, 16, 43, 52}));
}

TEST(PackSpaceNeeded, RoundsEachCountedSizeToTheCluster) {
    using Space = std::array<uint32_t, pack::kSpaceEntries>;
    // Because the piece is a multiple of every cluster, a whole piece is the same in all nine
    // entries.
    const uint32_t piece = pack::kPieceSize;  // a multiple of every cluster
    const struct {
        const char* what;
        std::vector<pack::TSpaceFile> files;
        Space space;
    } cases[] = {
        {"nothing", {}, Space{}},
        {"an empty file", {{0}}, Space{}},
        {"one byte", {{1}}, {1, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}},
        {"513 bytes", {{513}}, {513, 1024, 1024, 2048, 4096, 8192, 16384, 32768, 65536}},
        {"two files round apart", {{1}, {1}}, {2, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072}},
        {"one whole piece", {{piece}}, {piece, piece, piece, piece, piece, piece, piece, piece, piece}},
        // Pieces piece and 1, then the joined file of piece + 1 bytes.
        {"two pieces count twice",
         {{piece + 1}},
         {2 * piece + 2, 2 * piece + 1024, 2 * piece + 2048, 2 * piece + 4096, 2 * piece + 8192, 2 * piece + 16384,
          2 * piece + 32768, 2 * piece + 65536, 2 * piece + 131072}},
        {"the engine's pieces make one file",
         {{piece + 1, false}},
         {piece + 1, piece + 512, piece + 1024, piece + 2048, piece + 4096, piece + 8192, piece + 16384, piece + 32768,
          piece + 65536}},
        {"beyond 4 GiB stays at the top",
         {{3ull << 30}},
         {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}},
    };
    // Entry 0 is the exact sum; the others round each counted size up to clusters from 512 to
    // 65536. One byte gives 512 in entry 1, 513 bytes gives 1024, and two one-byte files round
    // apart to 1024. The 3 GiB file counts twice, 6 GiB, which stays at UINT32_MAX.
    for (const auto& c : cases) EXPECT_EQ(pack::SpaceNeededFor(c.files), c.space) << c.what;
}

// A file of exactly 52,428,800 bytes is summed; one byte more is not. The
// payload is stored (level 0), so its size sets the package size exactly.
TEST_F(PackWriterTest, ChecksumIsSummedUpTo52428800BytesAnd1234Beyond) {
    pack::TPackPlan plan = Plan();
    plan.level = 0;
    // An empty payload gives a first build whose size shows the package overhead.
    Add(plan, "00000#payload.bin", "");
    Build(plan);
    for (uint64_t size : {pack::kChecksumLimit, pack::kChecksumLimit + 1}) {
        // Each piece adds its header and length, so the payload is adjusted
        // until the package has the size.
        uint64_t payload = size;
        // The overshoot is subtracted in unsigned 64-bit arithmetic, so while the package is
        // smaller than size the payload grows by the shortfall instead. A change in piece count
        // shifts the overhead, so up to three rebuilds are allowed before the size is asserted.
        for (int round = 0; round < 3 && fs::file_size(Path("setup.exe")) != size; ++round) {
            payload -= fs::file_size(Path("setup.exe")) - size;
            // Rewrites in/0, the file Add registered. sources_ still maps it to "", but this test
            // never compares extracted sources.
            Write("in/0", RandomBytes(static_cast<size_t>(payload), 13));
            Build(plan);
        }
        ASSERT_EQ(fs::file_size(Path("setup.exe")), size);
        TPackTrailer t;
        ReadTrailer(Path("setup.exe"), t);
        if (size == pack::kChecksumLimit) {
            EXPECT_NE(t.PackChecksum, pack::kChecksumSkipped);
            EXPECT_EQ(t.PackChecksum, FileChecksum(Path("setup.exe"), 74));
        } else {
            EXPECT_EQ(t.PackChecksum, pack::kChecksumSkipped);
        }
        unpack::TExtractEvents events;
        const unpack::TExtractResult result = unpack::ExtractPackage(Path("setup.exe"), Path("out"), "", events);
        EXPECT_FALSE(result.failure.failed()) << result.failure.Describe();
        // Even when the checksum is skipped, the extraction must report it as held.
        EXPECT_TRUE(result.checksumHeld);
    }
}

// ---- Multi-disk sets ------------------------------------------------------

class PackMultiDiskTest : public PackWriterTest {
protected:
    void SetUp() override {
        PackWriterTest::SetUp();
        plan_ = Plan();
        // Disks barely larger than one piece force a.bin's three pieces across several disk files.
        plan_.diskSize = pack::kPieceSize + 4096;
        plan_.packFlags = pack::kIsCdSet;
        Add(plan_, "Engine.exe*", RandomBytes(1000, 14));
        Add(plan_, "00000#a.bin", RandomBytes(2 * pack::kPieceSize + 1000, 15));
        Add(plan_, "00001#b.txt", TextBytes(3000000, 16));
        // The set is built once per test; outputs_ lists the setup first, then each continuation.
        outputs_ = Build(plan_);
    }

    pack::TPackPlan plan_;
    std::vector<Text> outputs_;
};

TEST_F(PackMultiDiskTest, EveryDiskFitsHoldsRecordsAndOnlyTheSetupHasHeaders) {
    ASSERT_GE(outputs_.size(), 3u);
    uint32_t chunks = 0;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        // Continuations are named setup.exe.002, .003, …, numbered from 2 with three zero-padded
        // digits.
        EXPECT_EQ(outputs_[i], number == 1 ? Path("setup.exe") : Path("setup.exe") + "." + ZeroPad(number, 3));
        EXPECT_LE(fs::file_size(outputs_[i]), plan_.diskSize);
        TPackTrailer t;
        ReadTrailer(outputs_[i], t);
        platform::File file = platform::File::OpenRead(outputs_[i]);
        EXPECT_EQ(IsPeFile(file), number == 1);
        // Only the first disk has a stub and header records, so continuations start their data at
        // 0.
        EXPECT_EQ(t.DataStart, number == 1 ? packtest::kStubSize : 0u);
        // Each disk carries its own checksum over its own bytes.
        EXPECT_EQ(t.PackChecksum, FileChecksum(outputs_[i], 74));
        const bool last = i + 1 == outputs_.size();
        // Every disk but the last carries kIsMultiDisk, the sign that another disk follows.
        EXPECT_EQ(t.PackFlags, pack::kIsCdSet | (last ? 0 : pack::kIsMultiDisk)) << number;
        // Walked on its own, a continuation disk holds chunks only, as many
        // as its trailer says, and at least one.
        if (number > 1) {
            unpack::TExtractEvents events;
            LengthSink sink;
            unpack::TWalkOptions options;
            // With followDisks off and the disk number taken from its name, the walk stays on this
            // one file.
            options.followDisks = false;
            options.firstDisk = unpack::DiskNumberOf(outputs_[i]);
            const unpack::TExtractResult walked = unpack::WalkPackage(outputs_[i], options, events, sink);
            EXPECT_FALSE(walked.failure.failed()) << walked.failure.Describe();
            EXPECT_EQ(walked.records, t.ChunkCount);
            EXPECT_GE(t.ChunkCount, 1u);
            chunks += t.ChunkCount;
        }
    }
    TPackTrailer setup;
    ReadTrailer(outputs_[0], setup);
    // 1 engine chunk, 3 a.bin pieces and 1 b.txt chunk make 5 chunks for the whole set.
    EXPECT_EQ(setup.ChunkCount, 1u + 3u + 1u);  // the whole set
    // The continuations together hold fewer than 5, so at least one chunk lies on setup.exe
    // itself.
    EXPECT_LT(chunks, setup.ChunkCount);
}

TEST_F(PackMultiDiskTest, ExtractionWalksTheDisksInTurn) {
    RecordingEvents events;
    const unpack::TExtractResult result = unpack::ExtractPackage(Path("setup.exe"), Path("out"), "", events);
    ASSERT_FALSE(result.failure.failed()) << result.failure.Describe();
    EXPECT_EQ(result.disks, static_cast<int>(outputs_.size()));
    // The disks are requested in order, each continuation once, and never setup.exe itself.
    EXPECT_EQ(events.disks, std::vector<Text>(outputs_.begin() + 1, outputs_.end()));
    // The second range is 5, the set's chunk count, after an initial range of 0.
    EXPECT_EQ(events.ranges, (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(events.steps, 5 + static_cast<int>(outputs_.size()) - 1);  // each new file, each next disk
    EXPECT_EQ(result.engineEntry, "Engine.exe*");
    ExpectExtractedSources("out");
}

TEST_F(PackMultiDiskTest, ACancelledOrMissingDiskStartsNoEngine) {
    RecordingEvents cancelling;
    // Disk 2 is fetched normally; the request for disk 3 is refused.
    cancelling.cancelAt = 3;
    unpack::TExtractResult result = unpack::ExtractPackage(Path("setup.exe"), Path("out1"), "", cancelling);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Cancelled);
    // The failure names the refused disk file, and no engine entry is reported.
    EXPECT_EQ(result.failure.file, Path("setup.exe.003"));
    EXPECT_TRUE(result.engineEntry.empty());

    // With the second disk gone, the plain TExtractEvents also ends in Cancelled.
    fs::remove(Path("setup.exe.002"));
    unpack::TExtractEvents events;
    result = unpack::ExtractPackage(Path("setup.exe"), Path("out2"), "", events);
    EXPECT_EQ(result.failure.kind, unpack::TFailureKind::Cancelled);
    EXPECT_TRUE(result.engineEntry.empty());
}

// ---- Errors: a clear reason and no output left behind ---------------------

TEST_F(PackWriterTest, BadInputFailsWithItsReasonAndLeavesNoOutput) {
    const struct {
        const char* what;
        // Each spoiler may change the plan or rewrite stub.exe through the fixture.
        std::function<void(pack::TPackPlan&, PackWriterTest&)> spoil;
        const char* reason;
    } cases[] = {
        {"missing stub", [](pack::TPackPlan& p, PackWriterTest&) { p.stubPath += ".gone"; }, "cannot read"},
        {"no PE at 256",
         [](pack::TPackPlan& p, PackWriterTest& t) {
             std::string s = packtest::StubImage();
             s[pack::kPeMarkOffset] = 'X';
             t.Write("stub.exe", s);
             (void)p;
         },
         "no \"PE\" header at offset 256"},
        {"neither PE32 nor PE32+",
         [](pack::TPackPlan&, PackWriterTest& t) {
             std::string s = packtest::StubImage();
             // The second magic byte 0x07 matches neither the 0x01 of 32-bit images nor the 0x02
             // of 64-bit ones.
             s[pack::kImageMagicOffset + 1] = 0x07;
             t.Write("stub.exe", s);
         },
         "neither a 32-bit nor a 64-bit Windows program"},
        {"no MZ",
         [](pack::TPackPlan&, PackWriterTest& t) { t.Write("stub.exe", "ZM" + packtest::StubImage().substr(2)); },
         "no \"MZ\""},
        {"end slots in use",
         [](pack::TPackPlan&, PackWriterTest& t) {
             std::string s = packtest::StubImage();
             // A nonzero byte in the low end slot counts as the slots being in use.
             s[pack::kStoredEndLowOffset] = 1;
             t.Write("stub.exe", s);
         },
         "no room for the end offset"},
        {"no per-build block",
         [](pack::TPackPlan&, PackWriterTest& t) {
             std::string s = packtest::StubImage();
             // Breaking the block's last byte leaves its tail unmatched.
             s[packtest::kBlockAt + pack::kBuildBlockSize - 1] = '?';
             t.Write("stub.exe", s);
         },
         "per-build block"},
        {"stub too small",
         [](pack::TPackPlan&, PackWriterTest& t) { t.Write("stub.exe", packtest::StubImage().substr(0, 300)); },
         "too small"},
        {"missing file", [](pack::TPackPlan& p, PackWriterTest&) { p.files[1].path += ".gone"; }, "cannot read"},
        {"name leaving the folder", [](pack::TPackPlan& p, PackWriterTest&) { p.files[1].name = "../x"; },
         "not a safe file name"},
        {"name with |", [](pack::TPackPlan& p, PackWriterTest&) { p.files[1].name = "a|b"; }, "not a safe file name"},
        {"disk smaller than stub and headers", [](pack::TPackPlan& p, PackWriterTest&) { p.diskSize = 2000; },
         "smaller than the stub"},
        // Fails after the first disk file was begun.
        {"disk smaller than a record", [](pack::TPackPlan& p, PackWriterTest&) { p.diskSize = 300000; },
         "smaller than piece 2"},
        {"level 10", [](pack::TPackPlan& p, PackWriterTest&) { p.level = 10; }, "level"},
        {"every piece compressed at level 0",
         [](pack::TPackPlan& p, PackWriterTest&) {
             p.level = 0;
             p.compressAll = true;
         },
         "needs a compression level of 1 to 9"},
    };
    for (const auto& c : cases) {
        // A fresh plan per case also rewrites stub.exe, undoing the previous case's spoiled stub.
        pack::TPackPlan plan = Plan();
        plan.files.clear();
        Add(plan, "small.txt", TextBytes(1000, 17));
        // files[1] is this 400000-byte random file: the one the name and path cases spoil and the
        // 300000-byte disk cannot hold.
        Add(plan, "big.bin", RandomBytes(400000, 18));
        c.spoil(plan, *this);
        pack::TPackSummary summary;
        Text error;
        EXPECT_FALSE(pack::WritePackage(plan, summary, error)) << c.what;
        EXPECT_NE(error.find(c.reason), Text::npos) << c.what << ": " << error;
        // Only the inputs may remain: no setup.exe or disk file, even in the case that fails after
        // a disk was begun.
        EXPECT_EQ(Names(), (std::vector<std::string>{"in", "stub.exe"})) << c.what;
    }
}

}  // namespace
