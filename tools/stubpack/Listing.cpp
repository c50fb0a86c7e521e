// stubpack inspect and stubpack verify: what a setup or disk file holds, and
// whether it is sound. Tokens are shown only as valid or damaged.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "net/DownloadRules.h"
#include "package/PackFormat.h"
#include "package/PackX.h"
#include "package/Publication.h"
#include "package/UnPack.h"
#include "text/VSUB.h"
#include "tools/stubpack/Cli.h"
#include "tools/stubpack/Fingerprint.h"
#include "util/Dates.h"
#include "stub/SetupRules.h"
#include "util/JsonWriter.h"
#include "util/Numbers.h"

namespace {

// Caps how many bytes from the start of the file FindBuildBlock reads, 64 MiB, so a build block
// that lies beyond this is not found.
constexpr uint64_t kMaxBlockSearch = 64u << 20;

// One row per piece the walk reports, copied field for field from the piece. A negative length
// marks a stored piece, and its absolute value is the record size.
struct ChunkRow {
    uint32_t record = 0;
    uint64_t offset = 0;
    int32_t length = 0;
    Text name;
    uint32_t date = 0;
    uint64_t size = 0;
};

// What inspect shows of one file.
struct Report {
    Text path;
    uint64_t size = 0;
    int disk = 1;
    bool stub = false;
    int bits = 0;  // of the stub's Windows program: 32, 64, 0 unknown
    // Zero for a file without a stub, since StoredEnd is only read for stubs.
    uint64_t storedEnd = 0;
    Text buildBlock;
    pack::TPackTrailer trailer;
    uint32_t checksum = 0;
    // True only on disk 1 whose own trailer has the pack magic and whose second reading through
    // TGFileInfo finds that magic too; the three header texts stay empty otherwise.
    bool headers = false;
    Text langTable, productInfo, webInfo;
    std::vector<ChunkRow> chunks;
    unpack::TExtractFailure failure;
};

// Collects every piece of one file into the caller's vector, which must outlive the lister. Not
// stopping on a bad checksum and returning an empty failure keep the walk listing everything, so
// inspect shows the chunks even of a damaged file.
class Lister : public unpack::TPieceSink {
public:
    explicit Lister(std::vector<ChunkRow>& rows) : rows_(rows) {}
    bool StopsOnBadChecksum() const override { return false; }
    unpack::TExtractFailure Piece(const unpack::TPiece& piece) override {
        rows_.push_back(ChunkRow{piece.record, piece.offset, piece.length, piece.name, piece.dosDateTime, piece.size});
        return {};
    }

private:
    std::vector<ChunkRow>& rows_;
};

// Reads at most min(dataStart, 64 MiB) bytes from offset 0 and trims the buffer to what was
// actually read. It takes the first occurrence of the head and requires a whole block after it,
// then returns the data bytes after the head without the head array's terminating zero. The result
// is empty when the head is missing or the block is cut off.
Text FindBuildBlock(const platform::File& file, uint64_t dataStart) {
    std::string image(static_cast<size_t>(std::min(dataStart, kMaxBlockSearch)), '\0');
    image.resize(file.ReadAt(0, image.empty() ? nullptr : &image[0], image.size()));
    const size_t head = image.find(pack::kBuildBlockHead);
    if (head == std::string::npos || image.size() - head < pack::kBuildBlockSize) return Text();
    return image.substr(head + sizeof pack::kBuildBlockHead - 1, pack::kBuildBlockDataSize);
}

// When the file cannot be opened or sized, readable is false and the report holds only the path
// and the disk number taken from the name. The trailer must be read before the build-block search,
// because that search is bounded by DataStart.
Report Inspect(const Text& path, bool& readable) {
    Report r;
    r.path = path;
    r.disk = unpack::DiskNumberOf(path);
    platform::File file = platform::File::OpenRead(path);
    readable = file.valid() && file.Size(r.size);
    if (!readable) return r;
    r.stub = IsPeFile(file);
    uint8_t header[pack::kImageHeaderSize] = {};
    // The header buffer starts zeroed, and ImageBits gets the count actually read, so a file
    // shorter than an image header is judged on its real bytes.
    r.bits = pack::ImageBits(header, file.ReadAt(0, header, sizeof header));
    r.storedEnd = r.stub ? StoredEnd(file) : 0;
    ReadTrailer(file, r.trailer);
    if (r.stub) r.buildBlock = FindBuildBlock(file, r.trailer.DataStart);
    r.checksum = FileChecksum(path, r.trailer.TrailerLength);
    if (r.disk == 1 && r.trailer.PackMagic == pack::kPackMagic) {
        const TGFileInfo info(path);
        r.headers = info.trailer.PackMagic == pack::kPackMagic;
        r.langTable = info.LangTable;
        r.productInfo = info.ProductInfo;
        r.webInfo = info.WebInfo;
    }
    unpack::TExtractEvents events;
    Lister lister(r.chunks);
    unpack::TWalkOptions options;
    // Only this one file is walked, starting as the disk its name gives, so inspecting disk 3
    // lists disk 3's chunks alone.
    options.followDisks = false;
    options.firstDisk = r.disk;
    r.failure = unpack::WalkPackage(path, options, events, lister).failure;
    return r;
}

Text Num(uint64_t value) {
    return IntText(static_cast<int64_t>(value));
}

// A zero date shows as "none", a value that is not a valid DOS date as its raw number, and any
// other as YYYY-MM-DD HH:MM:SS.
Text DateText(uint32_t dos) {
    if (dos == 0) return "none";
    if (!IsValidDosDateTime(dos)) return "invalid (" + Num(dos) + ")";
    const CivilTime t = CivilFromDosDateTime(dos);
    return ZeroPad(t.year, 4) + "-" + ZeroPad(t.month, 2) + "-" + ZeroPad(t.day, 2) + " " + ZeroPad(t.hour, 2) + ":" +
           ZeroPad(t.minute, 2) + ":" + ZeroPad(t.second, 2);
}

// A skip marker on either side counts as holding, so a comparison that never took place cannot
// turn the verdict to damaged.
bool ChecksumHolds(const Report& r) {
    return r.checksum == r.trailer.PackChecksum || r.checksum == pack::kChecksumSkipped ||
           r.trailer.PackChecksum == pack::kChecksumSkipped;
}

// The skip markers are tested first, so the verdict reads "skipped" even when both values happen
// to be equal.
Text ChecksumVerdict(const Report& r) {
    if (r.checksum == pack::kChecksumSkipped || r.trailer.PackChecksum == pack::kChecksumSkipped) return "skipped";
    return ChecksumHolds(r) ? "holds" : "differs";
}

// Bits 0 to 4 map to the names in order, and higher bits are dropped. For example, flags 3 gives
// "InformTempDrive IsMultiDisk".
Text FlagNames(uint8_t flags) {
    static const char* const kNames[] = {"InformTempDrive", "IsMultiDisk", "IsCdSet", "ShowActivityBar", "StubLogBit"};
    Text names;
    for (int bit = 0; bit < 5; ++bit) {
        if (flags & (1 << bit)) names += Text(names.empty() ? "" : " ") + kNames[bit];
    }
    return names;
}

// The token itself is never returned: an empty one is "none", and any other is "valid" or
// "damaged" by whether it decodes.
Text TokenVerdict(const Text& token) {
    if (token.empty()) return "none";
    return TryDecodeToken(token) ? "valid" : "damaged";
}

// Every record field this listing shows is read through here, with an empty text as the third
// argument to SUB::Item.
Text Field(const Text& list, int index) {
    return SUB::Item(list, index, "");
}

// The publisher key field as inspect shows it: "none", the key's
// fingerprint, or "malformed".
Text KeyVerdict(const Text& field) {
    // Absent gives "none" and a parsed key gives its fingerprint; every other state of the field
    // is "malformed".
    const publication::TKeyField key = publication::ParseKeyField(field);
    if (key.state == publication::TKeyField::State::Absent) return "none";
    return key.state == publication::TKeyField::State::Key ? signing::Fingerprint(key.key) : Text("malformed");
}

// The web pin as inspect shows it: "none", the SHA-256, or "malformed".
Text PinVerdict(const Text& field) {
    // A pin that parses is shown exactly as written, not in a re-encoded form.
    if (field.empty()) return "none";
    return crypto::ParseDigestHex(field) ? field : Text("malformed");
}

// How the product proves its publications, in one line.
Text PublicationsText(const Report& r) {
    // Reads field 5 of ProductInfo, the same field ProductFields shows as PublisherKey.
    const Text key = KeyVerdict(Field(r.productInfo, 5));
    if (key == "none") return "token only";
    if (key == "malformed") return "refused: the publisher key field is malformed";
    return "signed by the publisher key with fingerprint " + key;
}

// Why the key or pin fields make the package unusable; empty when they do not.
Text ProofFieldFault(const TGFileInfo& info) {
    // Reads through the TGFileInfo accessors. The key field is tested first, so when both fields
    // are bad only the key's fault is reported.
    if (KeyVerdict(info.PublisherKey()) == "malformed")
        return "the publisher key field of ProductInfo is malformed (its agent refuses every publication)";
    if (PinVerdict(info.WebSha256()) == "malformed")
        return "the pin of WebInfo is no SHA-256 (the web setup refuses every download)";
    return Text();
}

// Name, value pairs of the two product records, tokens replaced by verdicts.
std::vector<std::pair<Text, Text>> ProductFields(const Report& r) {
    // The order and indices 0 to 5 follow the ProductInfo record; the token at index 3 is replaced
    // by its verdict.
    return {{"AgentUrl", Field(r.productInfo, 0)},
            {"InfoFile", Field(r.productInfo, 1)},
            {"AgentExe", Field(r.productInfo, 2)},
            {"AgentToken", TokenVerdict(Field(r.productInfo, 3))},
            {"HideSetup", Field(r.productInfo, 4)},
            {"PublisherKey", KeyVerdict(Field(r.productInfo, 5))}};
}

std::vector<std::pair<Text, Text>> WebFields(const Report& r) {
    // The order and indices 0 to 5 follow the WebInfo record; index 3 is replaced by the token
    // verdict and index 5 by the pin verdict.
    return {{"WebUrl", Field(r.webInfo, 0)},
            {"WebFileName", Field(r.webInfo, 1)},
            {"WebNoLocalCopy", Field(r.webInfo, 2)},
            {"WebToken", TokenVerdict(Field(r.webInfo, 3))},
            {"WebSize", Field(r.webInfo, 4)},
            {"WebSha256", PinVerdict(Field(r.webInfo, 5))}};
}

// What a web setup does when it runs (never its token): the address it
// downloads, the file's name and size, whether a copy beside the setup is
// used instead, and whether it asks first.
struct WebPlan {
    Text address;
    Text opened;  // the address as the setup opens it; empty when it cannot
    Text fileName;
    bool plainName = false;
    Text size;
    Text sizeMB;  // as the question shows it
    bool localCopy = false;
    bool asks = false;
    Text pin;  // PinVerdict
};

WebPlan WebPlanOf(const Report& r) {
    WebPlan plan;
    plan.fileName = Field(r.webInfo, 1);
    plan.address = WebAddress(Field(r.webInfo, 0), plan.fileName);
    plan.opened = OpenableUrl(plan.address).value_or("");
    plan.plainName = pack::IsFlatPieceName(plan.fileName);
    plan.size = Field(r.webInfo, 4);
    // A size that does not parse as a number is taken as 0 for the MB figure, while the raw text
    // is still shown as the size.
    plan.sizeMB = SizeMBText(static_cast<double>(ParseInt64Or(plan.size, 0)));
    // The local copy is used unless WebNoLocalCopy is exactly "1", so an empty or other value
    // still allows it.
    plan.localCopy = Field(r.webInfo, 2) != "1";
    // Only the exact value 1 counts as asking; any other value of AskBeforeDownload is "no".
    plan.asks = r.trailer.AskBeforeDownload == 1;
    plan.pin = PinVerdict(Field(r.webInfo, 5));
    return plan;
}

// Needs the header records, so only a disk 1 with valid headers can show a web plan, and WebSetup
// must be exactly 1.
bool IsWebPlan(const Report& r) { return r.headers && r.trailer.WebSetup == 1; }

// Each of the three pin branches ends the text, so the pin line is always last.
Text WebPlanText(const WebPlan& p) {
    Text s = "web download\n";
    s += "  address         " + p.address + "\n";
    s += "  opened as       " + (p.opened.empty() ? Text("(not a usable address: the download fails)") : p.opened) + "\n";
    s += "  file name       " + p.fileName +
         (p.plainName ? Text() : Text(" (not a plain file name: the setup refuses it)")) + "\n";
    s += "  size            " + p.size + " bytes (" + p.sizeMB + " MB)\n";
    s += "  local copy      " +
         (p.localCopy ? "used without a download when " + p.fileName + " lies beside the setup"
                      : Text("never used (WebNoLocalCopy): always downloads")) + "\n";
    s += "  asks first      " + Text(p.asks ? "yes (not when started with /hide or HideSetup)" : "no") + "\n";
    s += "  pin             ";
    if (p.pin == "none") return s + "none (the full setup is proved by its web token only)\n";
    if (p.pin == "malformed") return s + "malformed (the setup refuses every download)\n";
    return s + "SHA-256 " + p.pin + "\n";
}

// Language name and number of texts of each LangTable entry.
std::vector<std::pair<Text, int>> Languages(const Text& table) {
    // A table of at most one character yields no languages. Each entry's first field, trimmed, is
    // the name, and the rest are counted as texts, never below zero. For example, an entry of four
    // items gives its name and 3 texts.
    std::vector<std::pair<Text, int>> languages;
    if (table.size() <= 1) return languages;
    for (int i = 0; i < SUB::Count(table); ++i) {
        const Text entry = Field(table, i);
        languages.emplace_back(Trim(Field(entry, 0)), std::max(0, SUB::Count(entry) - 1));
    }
    return languages;
}

// The disk number is tested before the stub, so any disk after the first is called a set member
// even if it is a PE file.
Text Kind(const Report& r) {
    if (r.disk > 1) return "disk " + IntText(r.disk) + " of a set (no stub, chunks only)";
    return r.stub ? "setup (stub image and package)" : "package without a stub";
}

// Which Windows the setup runs on; a 32-bit one also runs on 64-bit Windows
// with the 32-bit subsystem.
Text Executable(const Report& r) {
    if (r.bits == 32) return "32-bit (PE32, x86)";
    if (r.bits == 64) return "64-bit (PE32+, x64)";
    return "unknown";
}

// A failed walk outranks the checksum, and a skipped checksum still counts as sound through
// ChecksumHolds.
Text Verdict(const Report& r) {
    if (r.failure.failed()) return "damaged: " + r.failure.Describe();
    return ChecksumHolds(r) ? "sound" : "damaged: the checksum differs";
}

Text TextReport(const Report& r) {
    const pack::TPackTrailer& t = r.trailer;
    Text s = "file              " + r.path + "\n";
    s += "size              " + Num(r.size) + "\n";
    s += "kind              " + Kind(r) + "\n";
    if (r.stub) s += "executable        " + Executable(r) + "\n";
    if (r.stub) s += "StoredEnd         " + Num(r.storedEnd) + "\n";
    if (!r.buildBlock.empty()) s += "build block       " + r.buildBlock + "\n";
    s += "trailer\n";
    s += "  HeaderCount     " + Num(t.HeaderCount) + "\n";
    s += "  DataStart       " + Num(t.DataStart) + "\n";
    s += "  ChunkCount      " + Num(t.ChunkCount) + "\n";
    s += "  PackMagic       " + Num(t.PackMagic) + (t.PackMagic == pack::kPackMagic ? " (valid)" : " (no package)") +
         "\n";
    s += "  PackChecksum    " + Num(t.PackChecksum) + " (computed " + Num(r.checksum) + ": " + ChecksumVerdict(r) +
         ")\n";
    // One space shorter than the other labels, because each entry that follows brings its own
    // leading space; LangTable below does the same.
    s += "  SpaceNeeded    ";
    for (uint32_t entry : t.SpaceNeeded) s += " " + Num(entry);
    // The leading newline ends the SpaceNeeded line.
    s += "\n  PackFlags       " + Num(t.PackFlags) + (t.PackFlags ? " (" + FlagNames(t.PackFlags) + ")" : "") + "\n";
    s += "  WebSetup        " + Num(t.WebSetup) + "\n";
    s += "  AskBeforeDownload " + Num(t.AskBeforeDownload) + "\n";
    s += "  MakeAgent       " + Num(t.MakeAgent) + "\n";
    s += "  AutoUpdateProg  " + Num(t.AutoUpdateProg) + "\n";
    s += "  TrailerLength   " + Num(t.TrailerLength) + "\n";
    if (r.headers) {
        s += "LangTable        ";
        const auto languages = Languages(r.langTable);
        if (languages.empty()) s += " none";
        for (const auto& language : languages) s += " " + language.first + " (" + IntText(language.second) + " texts)";
        s += "\nProductInfo\n";
        for (const auto& field : ProductFields(r)) s += "  " + field.first + "=" + field.second + "\n";
        // WebInfo is listed only when the trailer counts at least three header records.
        if (t.HeaderCount >= 3) {
            s += "WebInfo\n";
            for (const auto& field : WebFields(r)) s += "  " + field.first + "=" + field.second + "\n";
        }
        s += "publications: " + PublicationsText(r) + "\n";
    }
    if (IsWebPlan(r)) s += WebPlanText(WebPlanOf(r));
    s += "chunks (" + Num(r.chunks.size()) + ")\n";
    for (const ChunkRow& c : r.chunks) {
        s += "  #" + Num(c.record) + " at " + Num(c.offset) + ": " + c.name + "  " + DateText(c.date) + "  " +
             Num(c.size) + " bytes, " + (c.length < 0 ? "stored" : "compressed to " + Num(c.length)) + "\n";
    }
    return s + "verdict           " + Verdict(r) + "\n";
}

using TLayout = TJsonWriter::TLayout;

// Writes one object of string values in the order given; the caller has already written its key.
void WriteFields(TJsonWriter& j, const std::vector<std::pair<Text, Text>>& fields) {
    j.BeginObject();
    for (const auto& field : fields) j.Key(field.first).String(field.second);
    j.End();
}

// Unlike the text report, this also writes FormatMark, and it gives the flag names next to the raw
// PackFlags.
void WriteTrailer(TJsonWriter& j, const pack::TPackTrailer& t) {
    j.BeginObject().Key("FormatMark").Number(t.FormatMark).Key("HeaderCount").Number(t.HeaderCount);
    j.Key("DataStart").Number(t.DataStart).Key("ChunkCount").Number(t.ChunkCount);
    j.Key("PackMagic").Number(t.PackMagic).Key("PackChecksum").Number(t.PackChecksum);
    j.Key("SpaceNeeded").BeginArray();
    for (uint32_t entry : t.SpaceNeeded) j.Number(entry);
    j.End().Key("PackFlags").Number(t.PackFlags).Key("flags").String(FlagNames(t.PackFlags));
    j.Key("WebSetup").Number(t.WebSetup).Key("AskBeforeDownload").Number(t.AskBeforeDownload);
    j.Key("MakeAgent").Number(t.MakeAgent).Key("AutoUpdateProg").Number(t.AutoUpdateProg);
    j.Key("TrailerLength").Number(t.TrailerLength).End();
}

void WriteWebPlan(TJsonWriter& j, const WebPlan& p) {
    j.BeginObject().Key("address").String(p.address).Key("openedAs").String(p.opened);
    j.Key("fileName").String(p.fileName).Key("plainName").Bool(p.plainName);
    j.Key("size").String(p.size).Key("sizeMB").String(p.sizeMB);
    j.Key("localCopy").Bool(p.localCopy).Key("asks").Bool(p.asks).Key("pin").String(p.pin).End();
}

// Writes into the top-level object that is already open. The End after the languages loop closes
// that array before the productInfo key; webInfo and webDownload follow the same conditions as in
// the text report.
void WriteHeaderRecords(TJsonWriter& j, const Report& r) {
    j.Key("languages").BeginArray();
    for (const auto& language : Languages(r.langTable)) {
        j.BeginObject().Key("name").String(language.first).Key("texts").Number(language.second).End();
    }
    WriteFields(j.End().Key("productInfo"), ProductFields(r));
    j.Key("publications").String(PublicationsText(r));
    if (r.trailer.HeaderCount >= 3) WriteFields(j.Key("webInfo"), WebFields(r));
    if (IsWebPlan(r)) WriteWebPlan(j.Key("webDownload"), WebPlanOf(r));
}

void WriteChunk(TJsonWriter& j, const ChunkRow& c) {
    j.BeginObject().Key("record").Number(c.record).Key("offset").Number(c.offset).Key("name").String(c.name);
    j.Key("date").String(DateText(c.date)).Key("dosDate").Number(c.date).Key("size").Number(c.size);
    // The length is widened before it is negated, so the most negative 32-bit length still yields
    // its correct positive size.
    const int64_t length = c.length;
    j.Key("stored").Bool(length < 0).Key("recordSize").Number(length < 0 ? -length : length).End();
}

// Non-stubs get an empty executable text. "sound" is true exactly when the verdict text is
// "sound", so both fields always agree.
Text JsonReport(const Report& r) {
    TJsonWriter j;
    j.BeginObject(TLayout::Lines).Key("file").String(r.path).Key("size").Number(r.size).Key("disk").Number(r.disk);
    j.Key("stub").Bool(r.stub).Key("bits").Number(r.bits).Key("executable").String(r.stub ? Executable(r) : Text());
    j.Key("storedEnd").Number(r.storedEnd).Key("buildBlock").String(r.buildBlock);
    WriteTrailer(j.Key("trailer"), r.trailer);
    j.Key("checksum").BeginObject().Key("computed").Number(r.checksum).Key("verdict").String(ChecksumVerdict(r)).End();
    if (r.headers) WriteHeaderRecords(j, r);
    j.Key("chunks").BeginArray(TLayout::Lines);
    for (const ChunkRow& c : r.chunks) WriteChunk(j, c);
    j.End().Key("sound").Bool(Verdict(r) == "sound").Key("verdict").String(Verdict(r)).End();
    return j.text() + "\n";
}

// Looks at each disk file's checksum but walks on, so that the first bad
// record is found even when a checksum already differs.
class Checker : public unpack::TPieceSink {
public:
    // Keeps the first disk seen, the first disk whose checksum failed, and only the first reason a
    // comparison was skipped. Large file is tested before PackChecksum 1234, so when both apply to
    // the same disk, large file is reported.
    bool StopsOnBadChecksum() const override { return false; }
    unpack::TExtractFailure DiskStarts(const unpack::TDiskFile& disk) override {
        if (first_.path.empty()) first_ = disk;
        if (!disk.checksumHeld && badChecksum_.path.empty()) badChecksum_ = disk;
        // Why a file's sum was not compared: the file is too large to be
        // summed, or its package asks for no comparison.
        if (disk.checksum == pack::kChecksumSkipped && skipped_.empty()) skipped_ = "skipped (large file)";
        if (disk.trailer.PackChecksum == pack::kChecksumSkipped && skipped_.empty())
            skipped_ = "skipped (PackChecksum 1234)";
        return {};
    }
    unpack::TExtractFailure Piece(const unpack::TPiece&) override { return {}; }

    const unpack::TDiskFile& first() const { return first_; }
    const unpack::TDiskFile& badChecksum() const { return badChecksum_; }
    // Empty when every checksum was compared.
    const Text& skipped() const { return skipped_; }

private:
    // An empty path in either TDiskFile means no such disk was seen.
    unpack::TDiskFile first_;
    unpack::TDiskFile badChecksum_;
    Text skipped_;
};

}  // namespace

// Needs exactly one FILE; --json chooses the output form. A readable but damaged file still
// returns kOk, with the damage shown only in the verdict.
int RunInspect(const cli::Args& args) {
    if (args.positional.size() != 1) return cli::Fail("inspect needs one FILE", cli::kUsage);
    bool readable = false;
    const Report report = Inspect(args.positional[0], readable);
    if (!readable) return cli::Fail("cannot read \"" + args.positional[0] + "\"");
    cli::Print(args.Has("json") ? JsonReport(report) : TextReport(report));
    return cli::kOk;
}

// The checks run in a fixed order: walk failure, then a checksum mismatch, then bad proof fields,
// then the chunk count, each failing with its own message. The last two apply only when the walk
// starts at disk 1.
int RunVerify(const cli::Args& args) {
    if (args.Has("publication")) return RunVerifyPublication(args);
    if (args.positional.size() != 1) return cli::Fail("verify needs one FILE", cli::kUsage);
    const Text path = args.positional[0];
    cli::WalkProgress events(args, path);
    Checker checker;
    unpack::TWalkOptions options;
    options.firstDisk = unpack::DiskNumberOf(path);
    const unpack::TExtractResult result = unpack::WalkPackage(path, options, events, checker);
    // Progress output is finished before any failure or success message is printed.
    events.Finish();
    if (result.failure.failed()) return cli::Fail("damaged: " + result.failure.Describe());
    const unpack::TDiskFile& bad = checker.badChecksum();
    if (!bad.path.empty()) {
        return cli::Fail("damaged: " + bad.path + ": checksum " + IntText(bad.checksum) +
                         " does not match PackChecksum " + IntText(bad.trailer.PackChecksum));
    }
    // TGFileInfo is only built for disk 1, since only that disk holds the header records.
    const Text fault = options.firstDisk == 1 ? ProofFieldFault(TGFileInfo(path)) : Text();
    if (!fault.empty()) return cli::Fail("damaged: " + path + ": " + fault);
    // On disk 1 the header records are taken off the record count, so 3 headers among 10 records
    // leaves 7 chunks, which must equal ChunkCount. From a later disk every record counts and
    // nothing is compared.
    const uint32_t chunks = result.records - (options.firstDisk == 1 ? checker.first().trailer.HeaderCount : 0);
    if (options.firstDisk == 1 && chunks != checker.first().trailer.ChunkCount) {
        return cli::Fail("damaged: " + path + ": ChunkCount says " + IntText(checker.first().trailer.ChunkCount) +
                         " but the package holds " + IntText(chunks) + " chunk records");
    }
    // The checksum text is "holds" only when no disk had its comparison skipped; otherwise it is
    // the first skip reason recorded.
    cli::Report(args, "sound: " + path + ": " + IntText(result.disks) + " file(s), " + IntText(chunks) + " chunk records, " +
               IntText(result.pieces) + " pieces, checksum " + (checker.skipped().empty() ? Text("holds") : checker.skipped()) +
               "\n");
    return cli::kOk;
}
