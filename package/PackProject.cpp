// The builder's project and the plan it makes. All is checked before
// anything is written: unknown sections and keys (each value by its kind in
// ProjectSettings), values that would break a delimited header record,
// names that would leave the target folder.
#include "package/PackProject.h"

#include <algorithm>
#include <optional>
#include <random>

#include "package/PackX.h"
#include "package/Publication.h"
#include "text/VSUB.h"
#include "util/Numbers.h"
#include "util/Parallel.h"
#include "util/Platform.h"

namespace pack {

namespace {

constexpr uint64_t kMaxTextFile = 1 << 20;
constexpr char kSetupSection[] = "Setup";
constexpr char kFullSection[] = "FullSetup";
constexpr char kEngineName[] = "Engine.exe";
constexpr size_t kTokenMaterial = 24;
constexpr size_t kMaxApplicationFiles = 100000;  // a five-digit index

const char* const kLanguageKeys[] = {"s0",        "s1",    "s2",      "s3",       "s4",      "s5",      "s6",
                                     "s7",        "s8",    "s10",     "s11",      "s12",     "BtnText", "Confirm",
                                     "Attention", "Error", "Charset", "FontSize", "FontName"};

template <size_t N>
bool IsOneOf(const Text& key, const char* const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return SameText(key, name); });
}

Text Quoted(const Text& text) {
    return "\"" + text + "\"";
}

// Lines of a text without their CR / LF.
std::vector<Text> Lines(const Text& text) {
    std::vector<Text> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == Text::npos) end = text.size();
        Text line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool IsComment(const Text& line) {
    return line.empty() || line[0] == ';' || line[0] == '#';
}

bool ReadTextFile(const Text& path, Text& text, Text& error) {
    platform::File file = platform::File::OpenRead(path);
    uint64_t size = 0;
    const bool sized = file.valid() && file.Size(size) && size <= kMaxTextFile;
    if (sized) text.assign(static_cast<size_t>(size), '\0');
    if (sized && (size == 0 || file.ReadAt(0, &text[0], text.size()) == text.size())) return true;
    error = "cannot read " + Quoted(path) + (size > kMaxTextFile ? " (larger than 1 MiB)" : "");
    return false;
}

// Fields of a header record may hold neither its delimiter nor NUL.
bool CheckField(const Text& key, const Text& value, Text& error) {
    if (value.find('|') == Text::npos && value.find('\0') == Text::npos) return true;
    error = key + ": the value may not contain \"|\"";
    return false;
}

Text DelimitedList(const std::vector<Text>& fields) {
    Text list = "|";
    for (const Text& field : fields) list += field + "|";
    return list;
}

Text TokenValueText(const std::string& bytes) {
    return HexText(bytes, false, false);
}

std::string Draw(std::mt19937_64& generator, size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

uint64_t RandomSeed() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// The author's seed, or a random one.
uint64_t SeedOf(const TProjectSettings& settings) {
    return IsGiven(settings.seed) ? static_cast<uint64_t>(settings.seed.value) : RandomSeed();
}

}  // namespace

bool LanguageEntry(const Text& name, const Text& text, Text& entry, Text& error) {
    Text separated = Text(1, '\0') + Trim(name) + '\0';
    if (Trim(name).empty()) {
        error = "a language needs a name";
        return false;
    }
    const std::vector<Text> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Text line = Trim(lines[i]);
        if (IsComment(line)) continue;
        const size_t equals = line.find('=');
        const Text key = equals == Text::npos ? Text() : Trim(line.substr(0, equals));
        if (!IsOneOf(key, kLanguageKeys)) {
            error = "line " + IntText(static_cast<int64_t>(i + 1)) + ": unknown language key " +
                    Quoted(equals == Text::npos ? line : key);
            return false;
        }
        separated += key + "=" + Trim(line.substr(equals + 1)) + '\0';
    }
    entry = SUB::ChooseDelimiter(separated);
    if (entry.find('\0') == Text::npos) return true;
    error = "the texts use every delimiter character (| * ^ ! ~ @ # $ & and byte 255)";
    return false;
}

bool LanguageTable(const std::vector<Text>& entries, Text& table, Text& error) {
    if (entries.empty()) {
        table = Text(1, kLanguagesNone);
        return true;
    }
    Text separated(1, '\0');
    for (const Text& entry : entries) separated += entry + '\0';
    table = SUB::ChooseDelimiter(separated);
    if (table.find('\0') == Text::npos) return true;
    error = "the language entries use every delimiter character (| * ^ ! ~ @ # $ & and byte 255)";
    return false;
}

TBuildMaterial DrawBuildMaterial(uint64_t seed) {
    std::mt19937_64 generator(seed);
    TBuildMaterial m;
    m.buildId = Draw(generator, 16);
    m.agentValue = Draw(generator, 8);
    m.agentMaterial = Draw(generator, kTokenMaterial);
    m.webValue = Draw(generator, 8);
    m.webMaterial = Draw(generator, kTokenMaterial);
    return m;
}

std::string BuildBlockText(const std::string& buildId) {
    std::string text = HexText(buildId, false, false);
    text.resize(kBuildBlockDataSize, '.');
    return text;
}

bool TProject::Set(const Text& key, const Text& value, const Text& folder, Text& error) {
    const TProjectKey* known = FindProjectKey(key);
    if (known == nullptr) {
        error = "unknown key " + Quoted(key);
        return false;
    }
    return SetProjectKey(settings, *known, value, folder, error);
}

bool TProject::ReadIni(const Text& text, const Text& folder, Text& error, const Text& section) {
    const std::vector<Text> lines = Lines(text);
    bool inSection = false;
    bool inAnySection = false;
    std::vector<Text> seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Text line = Trim(lines[i]);
        const Text where = "line " + IntText(static_cast<int64_t>(i + 1)) + ": ";
        if (IsComment(line)) continue;
        if (line.front() == '[') {
            inSection = SameText(line, "[" + section + "]");
            inAnySection = SameText(line, Text("[") + kSetupSection + "]") || SameText(line, Text("[") + kFullSection + "]");
            if (!inAnySection) {
                error = where + "unknown section " + line + " (the keys belong in [Setup] or [FullSetup])";
                return false;
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (!inAnySection || equals == Text::npos) {
            error = where +
                    (inAnySection ? "a line of the form key=value expected" : "keys belong in the [Setup] section");
            return false;
        }
        if (!inSection) continue;
        const Text key = Trim(line.substr(0, equals));
        if (std::find_if(seen.begin(), seen.end(), [&](const Text& k) { return SameText(k, key); }) != seen.end()) {
            error = where + "the key " + Quoted(key) + " is set twice";
            return false;
        }
        seen.push_back(key);
        if (!Set(key, line.substr(equals + 1), folder, error)) {
            error = where + error;
            return false;
        }
    }
    return true;
}

bool ReadProjectFile(const Text& text, const Text& folder, TProjectFile& project, Text& error) {
    project = TProjectFile();
    for (const Text& line : Lines(text)) {
        if (SameText(Trim(line), Text("[") + kFullSection + "]")) project.hasFull = true;
    }
    return project.setup.ReadIni(text, folder, error, kSetupSection) &&
           (!project.hasFull || project.full.ReadIni(text, folder, error, kFullSection));
}

namespace {

// Takes the other setup's value, with its folder, unless one is given here.
template <class T>
void Inherit(T& mine, const T& theirs) {
    if (!IsGiven(mine)) mine = theirs;
}

// Sets a key as though the author had written the value on the command line.
bool SetAsWritten(TProjectSettings& settings, const TSettingField& field, const Text& value, Text& error) {
    return SetProjectKey(settings, KeyOf(field), value, Text(), error);
}

// The web token of a pair: the full setup's, the web setup's, or one drawn
// from the web setup's seed.
bool SharedWebToken(const TProjectSettings& web, const TProjectSettings& full, Text& token, Text& error) {
    if (IsGiven(full.webToken) && IsGiven(web.webToken) && web.webToken != full.webToken) {
        error = "WebToken of [Setup] differs from WebToken of [FullSetup]";
        return false;
    }
    token = IsGiven(full.webToken) ? full.webToken : web.webToken;
    if (token.empty()) token = TokenValueText(DrawBuildMaterial(SeedOf(web)).webValue);
    return true;
}

}  // namespace

bool PairWebAndFullSetup(TProject& webSetup, TProject& fullSetup, Text& error) {
    TProjectSettings& web = webSetup.settings;
    TProjectSettings& full = fullSetup.settings;
    Inherit(full.stub, web.stub);
    Inherit(full.bits, web.bits);
    Inherit(full.languages, web.languages);
    Inherit(full.seed, web.seed);
    Inherit(full.level, web.level);
    Inherit(full.threads, web.threads);
    // The full setup installs the product whose agent proves its publications.
    Inherit(full.publisherKey, web.publisherKey);
    if (!IsGiven(full.output) || full.output.Path() == web.output.Path()) {
        error = "[FullSetup] needs an Output of its own";
        return false;
    }
    Text token;
    return SharedWebToken(web, full, token, error) && SetAsWritten(full, &TProjectSettings::webToken, token, error) &&
           (IsGiven(web.webSetup) || SetAsWritten(web, &TProjectSettings::webSetup, "1", error)) &&
           SetAsWritten(web, &TProjectSettings::fullSetup, full.output.Path(), error);
}

namespace {

Text UnpackableName(const Text& name, const Text& path) {
    return "the file name " + Quoted(name) + " of " + Quoted(path) +
           " cannot be packed (no \"|\", \":\", \"*\", \"\\\", \"/\", control characters or device names)";
}

// A file of the application's tree: its path, and its path below the Files
// folder with the folders joined by a backslash whatever the platform.
struct TTreeFile {
    Text relative;
    Text path;
};

// Deeper nesting than this is taken for a link that loops.
constexpr int kMaxTreeDepth = 64;

// A plain name, or plain names joined by backslashes (a file of a subfolder).
bool IsTreePieceName(const Text& name) {
    size_t start = 0;
    for (size_t end = name.find('\\'); end != Text::npos; start = end + 1, end = name.find('\\', start)) {
        if (!IsFlatPieceName(name.substr(start, end - start))) return false;
    }
    return IsFlatPieceName(name.substr(start));
}

// The files of folder and of its subfolders, depth first, each folder's
// entries in name order; relative is the folder's path below the Files
// folder. An empty subfolder adds nothing: the package carries files only.
bool ListTree(const Text& folder, const Text& relative, int depth, std::vector<TTreeFile>& files, Text& error) {
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        error = "cannot list the folder " + Quoted(folder);
        return false;
    }
    if (depth > kMaxTreeDepth) {
        error = "the folder " + Quoted(folder) + " lies more than " + IntText(kMaxTreeDepth) +
                " folders deep (a link that leads back up?)";
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
    for (const platform::FolderEntry& entry : entries) {
        const Text path = JoinPath(folder, entry.name);
        // Each part on its own: a backslash in a name here is no folder.
        if (!IsFlatPieceName(entry.name)) {
            error = UnpackableName(entry.name, path);
            return false;
        }
        const Text name = relative.empty() ? entry.name : relative + "\\" + entry.name;
        if (!entry.folder) {
            files.push_back({name, path});
        } else if (!ListTree(path, name, depth + 1, files, error)) {
            return false;
        }
    }
    return true;
}

// The package's files in order, each name checked as it is added.
class Planner {
public:
    explicit Planner(TPackPlan& plan) : plan_(plan) {}

    bool AddEngine(const Text& path, const Text& args, Text& error) {
        if (path.empty()) return true;
        if (!CheckField(KeyOf(&TProjectSettings::engineArgs).name, args, error)) return false;
        return Add(Text(kEngineName), "*" + args, path, error);
    }

    bool AddScripts(const std::vector<Text>& paths, Text& error) {
        for (const Text& path : paths) {
            if (!Add(FileNamePart(path), Text(), path, error)) return false;
        }
        return true;
    }

    // Application files: every file of the folder and its subfolders, in
    // name order (a subfolder's files at the subfolder's place), as
    // "NNNNN#" and the path below the folder: "00003#bin\tool.exe".
    bool AddApplicationFiles(const Text& folder, Text& error) {
        if (folder.empty()) return true;
        std::vector<TTreeFile> files;
        if (!ListTree(folder, Text(), 0, files, error)) return false;
        if (files.size() > kMaxApplicationFiles) {
            error = "the folder " + Quoted(folder) + " holds more than 100000 files";
            return false;
        }
        int index = 0;
        for (const TTreeFile& file : files) {
            if (!Add(ZeroPad(index++, 5) + "#" + file.relative, Text(), file.path, error)) return false;
        }
        return true;
    }

private:
    bool Add(const Text& name, const Text& suffix, const Text& path, Text& error) {
        if (!IsTreePieceName(name)) {
            error = UnpackableName(name, path);
            return false;
        }
        const Text key = UpperText(name);
        if (std::find(names_.begin(), names_.end(), key) != names_.end()) {
            error = "two files are named " + Quoted(name);
            return false;
        }
        names_.push_back(key);
        plan_.files.push_back(TPackSource{name + suffix, path});
        return true;
    }

    TPackPlan& plan_;
    std::vector<Text> names_;
};

bool SetStubAndOutput(const TProjectSettings& settings, TPackPlan& plan, Text& error) {
    plan.stubPath = settings.stub.Path();
    plan.outputPath = settings.output.Path();
    if (plan.stubPath.empty() || plan.outputPath.empty()) {
        error = plan.stubPath.empty() ? "no Stub given" : "no Output given";
        return false;
    }
    if (plan.stubPath == plan.outputPath) {
        error = "Output may not be the stub itself";
        return false;
    }
    return true;
}

// The files in package order: the engine, the scripts, the application files.
bool AddPackageFiles(const TProjectSettings& settings, TPackPlan& plan, Text& error) {
    Planner planner(plan);
    return planner.AddEngine(settings.engine.Path(), settings.engineArgs, error) &&
           planner.AddScripts(settings.scripts.Paths(), error) &&
           planner.AddApplicationFiles(settings.files.Path(), error);
}

bool MakeLanguageTable(const std::vector<Text>& paths, Text& table, Text& error) {
    std::vector<Text> entries;
    for (const Text& path : paths) {
        Text text;
        Text entry;
        if (!ReadTextFile(path, text, error)) return false;
        if (!LanguageEntry(FileBaseName(path, true), text, entry, error)) {
            error = Quoted(path) + ": " + error;
            return false;
        }
        entries.push_back(entry);
    }
    return LanguageTable(entries, table, error);
}

// A text key bound for a header record or a piece name: CheckField under
// the key's name.
bool CheckKeyField(const TProjectSettings& settings, Text TProjectSettings::*key, Text& error) {
    return CheckField(KeyOf(key).name, settings.*key, error);
}

// Field 5 of ProductInfo: the publisher's key as its agent proves
// publications by it; empty for a product proved by its token only.
bool PublisherKeyField(const TPathSetting& setting, Text& field, Text& error) {
    if (!IsGiven(setting)) return true;
    Text pem;
    if (!ReadTextFile(setting.Path(), pem, error)) return false;
    const std::optional<crypto::TPoint> key = crypto::ParsePublicKeyPem(pem);
    if (!key) {
        error = "PublisherKey: " + Quoted(setting.Path()) +
                " is no P-256 \"PUBLIC KEY\" PEM (stubpack keygen NAME writes NAME.pub)";
        return false;
    }
    field = publication::KeyFieldText(*key);
    return true;
}

// ProductInfo: the agent's address, information file, program and token
// (generated for an agent without one), whether the setup runs hidden and,
// for a keyed product, the publisher's key.
bool MakeProductRecord(const TProjectSettings& settings, const TBuildMaterial& material, Text& record, Text& error) {
    if (IsGiven(settings.agentExe) && !IsFlatPieceName(settings.agentExe)) {
        error = "AgentExe must be a plain file name";
        return false;
    }
    if (settings.makeAgent.on && !IsGiven(settings.agentExe)) {
        error = "MakeAgent needs AgentExe";
        return false;
    }
    for (auto key : {&TProjectSettings::agentUrl, &TProjectSettings::infoFile, &TProjectSettings::agentToken}) {
        if (!CheckKeyField(settings, key, error)) return false;
    }
    Text key;
    if (!PublisherKeyField(settings.publisherKey, key, error)) return false;
    Text agentValue = settings.agentToken;
    if (agentValue.empty() && IsGiven(settings.agentExe)) agentValue = TokenValueText(material.agentValue);
    std::vector<Text> fields = {settings.agentUrl, settings.infoFile, settings.agentExe,
                                EncodeToken(agentValue, material.agentMaterial), settings.hideSetup.on ? "1" : "0"};
    if (!key.empty()) fields.push_back(key);
    record = DelimitedList(fields);
    return true;
}

// The fields of WebInfo, its token not yet encoded.
struct TWebFields {
    Text url;
    Text fileName;
    Text size;
    Text tokenValue;
    Text sha256;  // the full setup's pin; empty without FullSetup
};

// A web setup has a web record, and so has a setup with any web key given,
// even as 0.
bool WantsWebRecord(const TProjectSettings& settings) {
    return settings.webSetup.on || AnyGiven(settings, TKeySection::WebInfo);
}

// The web setup proves the download by the full setup's own web token and
// by its SHA-256; the full setup's size and name serve where none is given.
// Token, size and digest are read through one open handle, so that the pin
// is of the very bytes whose token was read.
bool CompleteFromFullSetup(const Text& full, const TFileDigest& digest, TWebFields& fields, Text& error) {
    const platform::File file = platform::File::OpenRead(full);
    uint64_t bytes = 0;
    if (!file.valid() || !file.Size(bytes)) {
        error = "cannot read the full setup " + Quoted(full);
        return false;
    }
    const TGFileInfo info(file);
    const std::optional<Text> value = TryDecodeToken(info.WebToken(false));
    if (!value) {
        error = "the full setup " + Quoted(full) + " carries no web token (build it with WebToken set)";
        return false;
    }
    if (!fields.tokenValue.empty() && fields.tokenValue != *value) {
        error = "WebToken differs from the web token of the full setup " + Quoted(full);
        return false;
    }
    const std::optional<crypto::TDigest> sha256 = digest ? digest(file, bytes) : std::nullopt;
    if (!sha256) {
        error = "cannot compute the SHA-256 of the full setup " + Quoted(full);
        return false;
    }
    fields.tokenValue = *value;
    fields.sha256 = crypto::DigestHex(*sha256);
    if (fields.size.empty()) fields.size = IntText(static_cast<int64_t>(bytes));
    if (fields.fileName.empty()) fields.fileName = FileNamePart(full);
    return true;
}

bool CheckWebFields(bool webSetup, const TWebFields& fields, Text& error) {
    if (webSetup && (fields.url.empty() || fields.fileName.empty() || fields.size.empty())) {
        error = "a web setup needs WebUrl and the full setup's WebFileName and WebSize (or FullSetup)";
        return false;
    }
    if (!fields.fileName.empty() && !IsFlatPieceName(fields.fileName)) {
        error = "WebFileName must be a plain file name (the web setup downloads it into the temporary folder)";
        return false;
    }
    for (const Text& field : {fields.url, fields.fileName, fields.tokenValue}) {
        if (!CheckField("WebUrl, WebFileName and WebToken", field, error)) return false;
    }
    return true;
}

// WebInfo when it is wanted; empty otherwise. Field 5, the pin, only with a
// full setup: a setup without it keeps the five fields readers knew.
bool MakeWebRecord(const TProjectSettings& settings, const TBuildMaterial& material, const TFileDigest& digest,
                   Text& record, Text& error) {
    if (!WantsWebRecord(settings)) return true;
    TWebFields fields{settings.webUrl, settings.webFileName, settings.webSize.written, settings.webToken, Text()};
    if (IsGiven(settings.fullSetup) && !CompleteFromFullSetup(settings.fullSetup.Path(), digest, fields, error))
        return false;
    if (fields.tokenValue.empty()) fields.tokenValue = TokenValueText(material.webValue);
    if (!CheckWebFields(settings.webSetup.on, fields, error)) return false;
    std::vector<Text> list = {fields.url, fields.fileName, settings.webNoLocalCopy.on ? "1" : "0",
                              EncodeToken(fields.tokenValue, material.webMaterial), fields.size};
    if (!fields.sha256.empty()) list.push_back(fields.sha256);
    record = DelimitedList(list);
    return true;
}

uint8_t PackFlags(const TProjectSettings& settings) {
    return static_cast<uint8_t>(
        (settings.informTempDrive.on ? kInformTempDrive : 0) | (settings.isCdSet.on ? kIsCdSet : 0) |
        (settings.showActivityBar.on ? kShowActivityBar : 0) | (settings.stubLogBit.on ? kStubLogBit : 0));
}

// The trailer's flags, and how the package is compressed and split; the
// plan's defaults where no key is given.
void SetPackOptions(const TProjectSettings& settings, TPackPlan& plan) {
    plan.packFlags = PackFlags(settings);
    plan.webSetup = settings.webSetup.on;
    plan.askBeforeDownload = settings.askBeforeDownload.on;
    plan.makeAgent = settings.makeAgent.on;
    plan.autoUpdateProg = settings.autoUpdateProg.on;
    plan.level = static_cast<int>(settings.level.Or(plan.level));
    plan.compressAll = settings.compressAll.on;
    plan.diskSize = static_cast<uint64_t>(settings.diskSize.Or(0));
    plan.workers = IsGiven(settings.threads) ? static_cast<unsigned>(std::max<int64_t>(1, settings.threads.value))
                                             : parallel::HardwareWorkers();
}

}  // namespace

bool TProject::MakePlan(TPackPlan& plan, const TFileDigest& digest, Text& error) const {
    plan = TPackPlan();
    const TBuildMaterial material = DrawBuildMaterial(SeedOf(settings));
    Text languages;
    Text product;
    Text web;
    if (!SetStubAndOutput(settings, plan, error) || !AddPackageFiles(settings, plan, error) ||
        !MakeLanguageTable(settings.languages.Paths(), languages, error) ||
        !MakeProductRecord(settings, material, product, error) ||
        !MakeWebRecord(settings, material, digest, web, error)) {
        return false;
    }
    plan.buildBlock = BuildBlockText(material.buildId);
    plan.headerRecords = {languages, product};
    if (!web.empty()) plan.headerRecords.push_back(web);
    SetPackOptions(settings, plan);
    return true;
}

}  // namespace pack
