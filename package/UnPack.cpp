// The chunk extraction. Every length read from a package is checked against
// the package's end and against the largest record the builder writes before
// anything is allocated, every zlib stream is inflated within the largest
// piece, and every piece name must stay inside the target folder: a damaged
// or hostile package stops the walk with a failure instead of eating memory
// or writing elsewhere.
#include "package/UnPack.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "package/PackX.h"
#include "util/BlockCopy.h"
#include "util/Numbers.h"

namespace unpack {

namespace {

constexpr size_t kReadBlock = 65536;
constexpr size_t kInflateStep = 262144;
constexpr int kMaxDisks = 999;  // disk numbers have three digits

// inflateInit / inflateEnd as an owner.
class Inflater {
public:
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

Text ZlibReason(int rc, const z_stream& stream) {
    return stream.msg != nullptr ? Text(stream.msg) : Text(zError(rc));
}

// One zlib stream inflated into out as its parts arrive, within limit
// bytes: out gets room for limit + 1 bytes at once, since one byte beyond the
// limit tells a stream that is too large from one that fills it exactly.
// The events pump after every 256 KiB of output.
class BoundedInflate {
public:
    BoundedInflate(size_t limit, TByteBuffer& out, TExtractEvents* events)
        : limit_(limit), out_(out), events_(events) {}

    bool Start(Text& error) {
        if (!inflater_.ready()) {
            error = "inflate cannot start";
            return false;
        }
        if (limit_ == SIZE_MAX || !out_.Reserve(limit_ + 1)) {
            error = "no memory for " + IntText(static_cast<int64_t>(limit_)) + " bytes";
            return false;
        }
        return true;
    }

    // The next part of the stream (at most 4 GiB); false with the reason for
    // a damaged or oversized stream. Bytes behind the stream's end are left.
    bool Feed(const char* data, size_t n, Text& error) {
        z_stream& z = inflater_.stream();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(n);
        while (!ended_) {
            const size_t room = std::min(kInflateStep, limit_ + 1 - produced_);
            z.next_out = reinterpret_cast<Bytef*>(out_.data() + produced_);
            z.avail_out = static_cast<uInt>(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            produced_ += room - z.avail_out;
            if (produced_ > limit_) {
                error = "the stream inflates beyond " + IntText(static_cast<int64_t>(limit_)) + " bytes";
                return false;
            }
            if (rc == Z_NEED_DICT || (rc < 0 && rc != Z_BUF_ERROR)) {
                error = rc == Z_NEED_DICT ? Text("the stream needs a dictionary") : ZlibReason(rc, z);
                return false;
            }
            ended_ = rc == Z_STREAM_END;
            if (!ended_ && z.avail_out > 0) return true;  // this part is used up
            if (!ended_ && events_ != nullptr) events_->Pump();
        }
        return true;
    }

    bool ended() const { return ended_; }

    // After the last part: out holds the inflated bytes; false when the
    // stream is cut short.
    bool Finish(Text& error) {
        if (!ended_) {
            error = "the stream ends early";
            return false;
        }
        return out_.Resize(produced_);
    }

private:
    Inflater inflater_;
    const size_t limit_;
    TByteBuffer& out_;
    TExtractEvents* const events_;
    size_t produced_ = 0;
    bool ended_ = false;
};

// A set's first disk file may be named *.001; the others follow the base.
Text DiskBase(const Text& source, int firstDisk) {
    const bool numbered = firstDisk > 1 || EndsWith(".001", source, false);
    return numbered && source.size() > 4 ? source.substr(0, source.size() - 4) : source;
}

Text DiskPath(const Text& base, int number) {
    return base + "." + ZeroPad(number, 3);
}

// Where the package of an open file ends, within the file; 0 when it
// cannot be told.
uint64_t PackageEndOf(const platform::File& file) {
    uint64_t size = 0;
    return file.Size(size) ? std::min(PackageEnd(file), size) : 0;
}

bool ChecksumHolds(uint32_t sum, uint32_t stored) {
    return sum == stored || sum == pack::kChecksumSkipped || stored == pack::kChecksumSkipped;
}

// Name and engine entry of a piece, as the stub reads them. False when the
// record carries no header (it is then skipped).
bool SplitPiece(std::string_view content, TPiece& piece, Text& engineEntry) {
    size_t dataOffset = 0;
    if (!pack::ParsePieceHeader(content, piece.name, piece.dosDateTime, dataOffset)) return false;
    const std::string_view header = content.substr(0, dataOffset - 1);
    if (header.find('*') != std::string_view::npos) engineEntry = Text(header);
    piece.fileName = piece.name;
    const size_t star = piece.name.find('*');
    if (star != Text::npos) {
        engineEntry = piece.name;
        piece.fileName = piece.name.substr(0, star);
    }
    piece.data = content.data() + dataOffset;
    piece.size = content.size() - dataOffset;
    return true;
}

// Walks the records of one disk file; records counts over the whole set.
class RecordWalk {
public:
    RecordWalk(const TDiskFile& disk, const platform::File& file, TExtractEvents& events, TPieceSink& sink,
               TExtractResult& result)
        : disk_(disk), file_(file), events_(events), sink_(sink), result_(result) {}

    // After the call, headLength() is where the header records end (0 when
    // this disk did not complete them).
    TExtractFailure Run() {
        position_ = disk_.trailer.DataStart;
        // The walk ends once at most max(T, 74) bytes remain: in front of an
        // older, shorter trailer a few filler bytes may lie that were never a
        // record, and a longer one is no record either.
        const uint64_t last = std::max<uint64_t>(disk_.trailer.TrailerLength, pack::kTrailerSize);
        do {
            events_.Pump();
            TExtractFailure failure = NextRecord();
            if (failure.failed()) return failure;
        } while (disk_.end - position_ > last);
        return {};
    }

    uint64_t headLength() const { return headLength_; }

private:
    TExtractFailure Damaged(uint64_t offset, const Text& reason) const {
        return {TFailureKind::Damaged, disk_.path, result_.records + 1, offset, reason};
    }

    // The record cannot be extracted, as when its file cannot be written.
    TExtractFailure NoMemory(uint64_t offset, uint64_t bytes) const {
        return {TFailureKind::Write, disk_.path, result_.records + 1, offset,
                "no memory for " + IntText(static_cast<int64_t>(bytes)) + " bytes", bytes};
    }

    TExtractFailure NextRecord() {
        const uint64_t at = position_;
        int32_t length = 0;
        TExtractFailure failure = ReadLength(at, length);
        if (failure.failed()) return failure;
        const size_t n = static_cast<size_t>(length < 0 ? -static_cast<int64_t>(length) : length);
        // Header records lead the first disk only: the count runs across the
        // set, so a later disk's records are all chunks.
        const uint32_t headerCount = disk_.number == 1 ? disk_.trailer.HeaderCount : 0;
        const uint32_t record = result_.records + 1;
        const bool compressed = length > 0 && record > headerCount;
        // Room for the largest record at once: it never moves, and what no
        // record fills is never touched.
        if (!piece_.Reserve(pack::kMaxRecordSize)) return NoMemory(at, pack::kMaxRecordSize);
        Text reason;
        if (compressed ? !InflateRecord(at + 4, n, reason) : !ReadRecordBytes(file_, at + 4, n, piece_, &events_)) {
            return Damaged(at, compressed ? reason : Text("the record cannot be read in full"));
        }
        result_.records = record;
        position_ = at + 4 + n;
        events_.Walked(4 + n);
        if (record == headerCount) headLength_ = position_;
        if (record <= headerCount) return {};
        return Piece(at, length, record);
    }

    // The record's length L at offset at, checked against the room in front
    // of the trailer and against the bounds of the format.
    TExtractFailure ReadLength(uint64_t at, int32_t& length) const {
        // Records stay in front of the trailer, wherever its length puts it.
        const uint64_t trailer = disk_.trailer.TrailerLength;
        const uint64_t limit = disk_.end >= trailer ? disk_.end - trailer : 0;
        if (at > limit || limit - at < 4) return Damaged(at, "the record's length lies past the package end");
        uint8_t lengthBytes[4] = {};
        if (file_.ReadAt(at, lengthBytes, 4) != 4) return Damaged(at, "the record's length cannot be read");
        length = static_cast<int32_t>(pack::ReadLE32(lengthBytes));
        if (length == INT32_MIN) return Damaged(at, "record length -2147483648");
        const uint64_t n = static_cast<uint64_t>(length < 0 ? -static_cast<int64_t>(length) : length);
        if (n > limit - at - 4) {
            const bool beyond = n > disk_.end - at - 4;
            return Damaged(at, "a record of " + IntText(static_cast<int64_t>(n)) + " bytes runs " +
                                   (beyond ? "past the package end" : "into the trailer"));
        }
        // A stored record is its piece; a compressed one may exceed it by
        // what zlib adds to incompressible data.
        if (length < 0 && n > pack::kMaxPieceContent) {
            return Damaged(at, "a stored record of " + IntText(static_cast<int64_t>(n)) +
                                   " bytes is larger than any piece the builder writes");
        }
        if (n > pack::kMaxRecordSize) {
            return Damaged(at, "a compressed record of " + IntText(static_cast<int64_t>(n)) +
                                   " bytes is larger than zlib makes of any piece");
        }
        return {};
    }

    // Inflates the compressed record of n bytes at offset into piece_ as its
    // blocks are read: they stay in the cache, and no copy of the whole
    // record is made. False with the reason.
    bool InflateRecord(uint64_t offset, size_t n, Text& reason) {
        BoundedInflate inflate(pack::kMaxPieceContent, piece_, &events_);
        Text error;
        if (!inflate.Start(error)) {
            reason = "zlib: " + error;
            return false;
        }
        // A stream may end before its record does; the rest is not read.
        bool fed = true;
        const bool read = ForEachBlock(
            file_, offset, n, kReadBlock,
            [&](const char* data, size_t size, uint64_t) {
                fed = inflate.Feed(data, size, error);
                return fed && !inflate.ended();
            },
            [this] { events_.Pump(); });
        if (!read && fed && !inflate.ended()) {
            reason = "the record cannot be read in full";
            return false;
        }
        if (fed && inflate.Finish(error)) return true;
        reason = "zlib: " + error;
        return false;
    }

    TExtractFailure Piece(uint64_t at, int32_t length, uint32_t record) {
        TPiece piece;
        if (!SplitPiece(piece_.view(), piece, result_.engineEntry)) return {};
        if (!pack::IsSafePieceName(piece.fileName)) {
            return {TFailureKind::Damaged, disk_.path, record, at,
                    "the piece name \"" + piece.name + "\" would leave the target folder"};
        }
        piece.file = disk_.path;
        piece.record = record;
        piece.offset = at;
        piece.length = length;
        ++result_.pieces;
        return sink_.Piece(piece);
    }

    const TDiskFile& disk_;
    const platform::File& file_;
    TExtractEvents& events_;
    TPieceSink& sink_;
    TExtractResult& result_;
    uint64_t position_ = 0;
    uint64_t headLength_ = 0;
    TByteBuffer piece_;  // a stored record or an inflated one
};

TDiskFile ReadDisk(const Text& path, int number, const platform::File& file) {
    TDiskFile disk;
    disk.path = path;
    disk.number = number;
    ReadTrailer(file, disk.trailer);
    disk.checksum = FileChecksum(file, disk.trailer.TrailerLength);
    disk.checksumHeld = ChecksumHolds(disk.checksum, disk.trailer.PackChecksum);
    disk.end = PackageEndOf(file);
    disk.outsideSignature = PackageOutsideSignature(file, disk.trailer);
    return disk;
}

// One disk file whose trailer was read: checksum, magic, records.
TExtractFailure WalkDisk(const TDiskFile& disk, const platform::File& file, bool stopOnBadChecksum,
                         TExtractEvents& events, TPieceSink& sink, TExtractResult& result) {
    // A signature does not prove what lies outside the bytes it covers.
    if (!disk.outsideSignature.empty()) return {TFailureKind::Damaged, disk.path, 0, 0, disk.outsideSignature};
    if (!disk.checksumHeld && stopOnBadChecksum) {
        return {TFailureKind::Damaged, disk.path, 0, 0,
                "checksum " + IntText(disk.checksum) + " does not match PackChecksum " +
                    IntText(disk.trailer.PackChecksum)};
    }
    if (disk.trailer.PackMagic != pack::kPackMagic) {
        return {TFailureKind::Damaged, disk.path, 0, 0, "no package: the trailer's PackMagic does not match"};
    }
    TExtractFailure failure = sink.DiskStarts(disk);
    if (failure.failed()) return failure;
    if (disk.number == 1) events.SetRange(disk.trailer.ChunkCount);
    RecordWalk walk(disk, file, events, sink, result);
    failure = walk.Run();
    if (failure.failed()) return failure;
    if (disk.number == 1 && walk.headLength() == 0) {
        return {TFailureKind::Damaged, disk.path, result.records, 0, "the package ends inside its header records"};
    }
    return sink.DiskEnds(disk, walk.headLength(), file);
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

Text WithoutTrailingSeparators(Text path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    return path;
}

// Makes the folder and its missing parents; true when the folder exists.
bool MakeFolders(const Text& folder) {
    if (folder.empty() || platform::FolderExists(folder)) return !folder.empty();
    const size_t separator = folder.find_last_of("/\\");
    if (separator != Text::npos && separator > 0) MakeFolders(WithoutTrailingSeparators(folder.substr(0, separator)));
    return platform::MakeFolder(folder) || platform::FolderExists(folder);
}

// Large pieces go out in blocks, so that no single write is huge.
constexpr size_t kWriteBlock = 1 << 20;

bool IsSetupSource(const Text& source) {
    return EndsWith(".exe", source, true) || EndsWith(".exe.001", source, true);
}

// The agent is the setup's head (stub image and header records) with its
// own end as the end offset, and the setup's trailer with AutoUpdateProg 1:
// a signature that a product's build appends to the agent then lies behind
// the package, as it does behind a signed setup's. The head is copied in
// blocks: its length comes from the package.
TExtractFailure WriteAgentImage(const TDiskFile& disk, uint64_t headLength, const platform::File& source,
                                const Text& path, TExtractEvents& events) {
    if (headLength < pack::kStoredEndHighOffset + 8) {
        return {TFailureKind::Damaged, disk.path, 0, 0, "the package has no stub image for an agent"};
    }
    platform::File out = platform::File::Create(path);
    if (!out.valid()) return {TFailureKind::Write, path, 0, 0, "the agent program cannot be created"};
    // Bytes 248..251 hold the offset's high half, 252..255 its low half,
    // each little-endian.
    const uint64_t ownEnd = headLength + pack::kTrailerSize;
    bool written = true;
    const bool read = ForEachBlock(
        source, 0, headLength, kReadBlock,
        [&](const char* data, size_t n, uint64_t done) {
            std::string block(data, n);
            for (size_t k = pack::kStoredEndHighOffset; k < pack::kStoredEndHighOffset + 8; ++k) {
                if (k >= done && k < done + n) block[k - done] = static_cast<char>(ownEnd >> (8 * ((k + 4) % 8)));
            }
            written = out.Write(block.data(), n);
            return written;
        },
        [&events] { events.Pump(); });
    if (!written) return {TFailureKind::Write, path, 0, 0, "cannot write the agent program"};
    if (!read) return {TFailureKind::Damaged, disk.path, 0, 0, "the setup's head cannot be read"};
    pack::TPackTrailer trailer = disk.trailer;
    trailer.AutoUpdateProg = 1;
    trailer.TrailerLength = pack::kTrailerSize;
    const pack::TrailerBytes bytes = pack::EncodeTrailer(trailer);
    if (!out.Write(bytes.data(), bytes.size())) return {TFailureKind::Write, path, 0, 0, "cannot write the agent program"};
    uint32_t date = 0;
    if (source.ModifiedDosTime(date)) out.SetDosTime(date);
    events.Trace(" New AU-Agent: " + path);
    return {};
}

// Writes only the agent program, after the setup's records.
class AgentWriter : public TPieceSink {
public:
    AgentWriter(const Text& path, TExtractEvents& events) : path_(path), events_(events) {}
    TExtractFailure Piece(const TPiece&) override { return {}; }
    TExtractFailure DiskEnds(const TDiskFile& disk, uint64_t headLength, const platform::File& file) override {
        return WriteAgentImage(disk, headLength, file, path_, events_);
    }

private:
    const Text path_;
    TExtractEvents& events_;
};

// Writes the pieces into the target folder, and the agent program after the
// first disk's records.
class FolderWriter : public TPieceSink {
public:
    FolderWriter(const Text& target, const Text& agentName, TExtractEvents& events)
        : target_(WithoutTrailingSeparators(target)), agentName_(agentName), events_(events) {}

    TExtractFailure DiskStarts(const TDiskFile& disk) override {
        if (disk.number > 1 || MakeFolders(target_)) return {};
        return {TFailureKind::Folder, target_, 0, 0, "the folder cannot be made"};
    }

    // The first piece of a name in this extraction replaces an old file, so
    // that a stale file of an earlier run is never continued.
    TExtractFailure Piece(const TPiece& piece) override {
        const Text path = PiecePath(target_, piece.fileName);
        const bool first = FirstPieceOf(piece.fileName);
        if (first) events_.Step();
        if (first && !MakePieceFolder(piece.fileName)) return WriteFailure(piece, path, "its folder cannot be made");
        platform::File file = first ? platform::File::Create(path) : platform::File::OpenAppend(path);
        if (!file.valid() || (!first && !file.SeekEnd())) return WriteFailure(piece, path, "the file cannot be opened");
        if (!WriteInBlocks(file, piece.data, piece.size, kWriteBlock, nullptr)) {
            return WriteFailure(piece, path, "cannot write " + IntText(static_cast<int64_t>(piece.size)) + " bytes");
        }
        if (piece.dosDateTime != 0) file.SetDosTime(piece.dosDateTime);
        return {};
    }

    TExtractFailure DiskEnds(const TDiskFile& disk, uint64_t headLength, const platform::File& file) override {
        if (disk.number > 1 || agentName_.empty() || !IsSetupSource(disk.path)) return {};
        if (!pack::IsFlatPieceName(agentName_)) {
            return {TFailureKind::Damaged, disk.path, 0, 0,
                    "the agent name \"" + agentName_ + "\" is not a plain file name"};
        }
        return WriteAgent(disk, headLength, file);
    }

private:
    TExtractFailure WriteFailure(const TPiece& piece, const Text& path, const Text& reason) const {
        return {TFailureKind::Write, path, piece.record, piece.offset, reason, piece.size};
    }

    // The folders of a piece of a subfolder ("00003#bin\tool.exe"), made
    // inside the target as the first piece of its name arrives.
    bool MakePieceFolder(const Text& name) const {
        const size_t last = name.find_last_of("/\\");
        return last == Text::npos || MakeFolders(PiecePath(target_, name.substr(0, last)));
    }

    // Whether no piece of the name was written before in this extraction.
    // The names written (upper-cased) stay sorted in a vector: a tree would
    // bring its balancing code into the stub.
    bool FirstPieceOf(const Text& name) {
        Text key = UpperText(PiecePath(Text(), name));
        const auto at = std::lower_bound(written_.begin(), written_.end(), key);
        if (at != written_.end() && *at == key) return false;
        written_.insert(at, std::move(key));
        return true;
    }

    TExtractFailure WriteAgent(const TDiskFile& disk, uint64_t headLength, const platform::File& source) {
        return WriteAgentImage(disk, headLength, source, PiecePath(target_, agentName_), events_);
    }

    const Text target_;
    const Text agentName_;
    TExtractEvents& events_;
    std::vector<Text> written_;
};

}  // namespace

Text PiecePath(const Text& target, const Text& name) {
    Text path = target.empty() ? Text() : target + platform::kPathSeparator;
    for (char c : name) path.push_back(IsSeparator(c) ? platform::kPathSeparator : c);
    return path;
}

TExtractResult ExtractPackage(const Text& source, const Text& target, const Text& agentName, TExtractEvents& events,
                              const platform::File* opened) {
    FolderWriter writer(target, agentName, events);
    TWalkOptions options;
    options.opened = opened;
    return WalkPackage(source, options, events, writer);
}

TExtractFailure WriteAgentProgram(const Text& source, const Text& agentPath, TExtractEvents& events) {
    AgentWriter writer(agentPath, events);
    TWalkOptions options;
    options.followDisks = false;
    return WalkPackage(source, options, events, writer).failure;
}

Text TExtractFailure::Describe() const {
    Text where = file;
    if (record > 0) where += ": record " + IntText(record) + " at offset " + IntText(static_cast<int64_t>(offset));
    return where + ": " + reason;
}

bool TExtractEvents::FetchDisk(const Text& path, int) {
    return platform::FileExists(path);
}

bool DecompressText(std::string_view compressed, size_t limit, TByteBuffer& out, Text& error,
                    TExtractEvents* events) {
    if (compressed.size() > UINT_MAX) {
        error = "inflate cannot start";
        return false;
    }
    BoundedInflate inflate(limit, out, events);
    return inflate.Start(error) && inflate.Feed(compressed.data(), compressed.size(), error) && inflate.Finish(error);
}

bool ReadRecordBytes(const platform::File& file, uint64_t offset, size_t n, TByteBuffer& out, TExtractEvents* events) {
    if (!out.Resize(n)) return false;
    const auto pump = [events] { events->Pump(); };
    return ReadInBlocks(file, offset, n, out.data(), kReadBlock, events != nullptr ? TBlockPump(pump) : nullptr);
}

int DiskNumberOf(const Text& path) {
    const size_t n = path.size();
    if (n < 5 || path[n - 4] != '.') return 1;
    int number = 0;
    for (size_t i = n - 3; i < n; ++i) {
        if (path[i] < '0' || path[i] > '9') return 1;
        number = 10 * number + (path[i] - '0');
    }
    return std::max(1, number);
}

std::vector<Text> DiskFilesFrom(const Text& source) {
    const int first = DiskNumberOf(source);
    const Text base = DiskBase(source, first);
    std::vector<Text> files{source};
    for (int number = first + 1; number <= kMaxDisks && platform::FileExists(DiskPath(base, number)); ++number) {
        files.push_back(DiskPath(base, number));
    }
    return files;
}

TExtractResult WalkPackage(const Text& source, const TWalkOptions& options, TExtractEvents& events, TPieceSink& sink) {
    TExtractResult result;
    events.SetRange(0);
    const int firstDisk = std::max(1, options.firstDisk);
    const Text base = DiskBase(source, firstDisk);
    Text path = source;
    for (int number = firstDisk;; ++number) {
        platform::File ownFile;
        if (number != firstDisk || options.opened == nullptr) ownFile = platform::File::OpenRead(path);
        const platform::File& file = number == firstDisk && options.opened != nullptr ? *options.opened : ownFile;
        if (!file.valid()) {
            result.failure = {TFailureKind::Missing, path, 0, 0, "the file cannot be opened"};
            break;
        }
        const TDiskFile disk = ReadDisk(path, number, file);
        if (number == 1) events.Trace("FileInfo.FilesCount=" + IntText(disk.trailer.ChunkCount));
        events.Trace("FileLen=" + IntText(static_cast<int64_t>(disk.end)));
        result.checksumHeld = disk.checksumHeld;
        ++result.disks;
        result.failure = WalkDisk(disk, file, sink.StopsOnBadChecksum(), events, sink, result);
        if (result.failure.failed() || !options.followDisks || (disk.trailer.PackFlags & pack::kIsMultiDisk) == 0)
            break;
        if (number >= kMaxDisks) {
            result.failure = {TFailureKind::Damaged, path, 0, 0, "a set has at most 999 disks"};
            break;
        }
        path = DiskPath(base, number + 1);
        if (!events.FetchDisk(path, number + 1)) {
            result.failure = {TFailureKind::Cancelled, path, 0, 0,
                              "disk " + IntText(number + 1) + " was not found or not inserted"};
            break;
        }
        events.Step();
    }
    if (result.failure.failed()) result.engineEntry.clear();
    return result;
}

}  // namespace unpack
