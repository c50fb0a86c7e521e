// The key table and the checks of each kind of value.
#include "package/ProjectSettings.h"

#include <algorithm>
#include <cstdlib>

#include "util/Numbers.h"
#include "util/Platform.h"

namespace pack {

namespace {

using S = TProjectSettings;
// Short names for the four sections keep each line of the key table below to one name, one
// section, one field and one help text.
constexpr TKeySection kPackage = TKeySection::Package;
constexpr TKeySection kProduct = TKeySection::ProductInfo;
constexpr TKeySection kWeb = TKeySection::WebInfo;
constexpr TKeySection kTrailer = TKeySection::Trailer;

Text Quoted(const Text& text) {
    return "\"" + text + "\"";
}

// A leading slash or backslash, or a second character of ':' as in "C:stub.exe" or "D:\out",
// counts as absolute, so JoinPath leaves such a path as written.
bool IsAbsolute(const Text& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

// The items of a ";" list, blanks trimmed, empty items left out.
std::vector<Text> ListItems(const Text& list) {
    std::vector<Text> items;
    size_t start = 0;
    // The test is <= rather than < so that the text after the last ";" is still read: "a.lng;
    // ;b.lng" yields "a.lng" and "b.lng", and an empty list ends after one pass with no items.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == Text::npos) end = list.size();
        Text item = TrimDequote(list.substr(start, end - start), false);
        if (!item.empty()) items.push_back(item);
        start = end + 1;
    }
    return items;
}

// One Store for each kind: false with the reason in why.
bool Store(const Text& written, const Text&, Text& setting, Text&) {
    setting = written;
    return true;
}

// The folder is kept beside the written path rather than joined here, so Path() and Paths() join
// it only when the setting is read.
bool Store(const Text& written, const Text& folder, TPathSetting& setting, Text&) {
    setting = TPathSetting{written, folder};
    return true;
}

bool Store(const Text& written, const Text& folder, TPathListSetting& setting, Text&) {
    setting = TPathListSetting{written, folder};
    return true;
}

// An empty value leaves the flag not given, "0" gives it switched off, and "1" gives it switched
// on; any other text fails before the setting is touched.
bool Store(const Text& written, const Text&, TFlagSetting& setting, Text& why) {
    if (!written.empty() && written != "0" && written != "1") {
        why = "0 or 1, not " + Quoted(written);
        return false;
    }
    setting = TFlagSetting{!written.empty(), written == "1"};
    return true;
}

// An empty value stores a setting that is not given with value 0, so Or returns its default; text
// that TryParseInt64 refuses, or a value below zero such as "-5", fails without touching the
// setting.
bool Store(const Text& written, const Text&, TNumberSetting& setting, Text& why) {
    int64_t value = 0;
    if (!written.empty() && (!TryParseInt64(written, value) || value < 0)) {
        why = "a number, not " + Quoted(written);
        return false;
    }
    setting = TNumberSetting{written, value};
    return true;
}

}  // namespace

// Joining is skipped for an empty value, so a setting that was not given does not become the bare
// folder followed by a separator.
Text TPathSetting::Path() const {
    return value.empty() ? Text() : JoinPath(folder, value);
}

std::vector<Text> TPathListSetting::Paths() const {
    std::vector<Text> paths;
    for (const Text& item : ListItems(value)) paths.push_back(JoinPath(folder, item));
    return paths;
}

// A relative path is placed under the folder: folder "proj" and "bin\stub.exe" give "proj" plus
// the platform separator plus "bin\stub.exe", with the separators inside path left as they are.
Text JoinPath(const Text& folder, const Text& path) {
    if (folder.empty() || IsAbsolute(path)) return path;
    return folder + platform::kPathSeparator + path;
}

const std::vector<TProjectKey>& ProjectKeys() {
    // The table is a function-local static, built on the first call and shared by every later
    // lookup; KeyOf aborts on any settings field that has no line here.
    static const std::vector<TProjectKey> keys = {
        {"Stub", kPackage, &S::stub, "stub image the package is appended to (stub.exe)"},
        {"Bits", kPackage, &S::bits, "32 or 64 (default 32): the installed stub and engine taken when none is given"},
        {"Output", kPackage, &S::output, "setup file to write; disk files add .002, .003, ..."},
        {"Engine", kPackage, &S::engine, "setup engine, packed first as \"Engine.exe*\""},
        {"EngineArgs", kPackage, &S::engineArgs, "text after the \"*\": added to the engine's command line"},
        {"Scripts", kPackage, &S::scripts, "engine script and project files and bitmaps, \";\"-separated"},
        {"Files", kPackage, &S::files, "folder packed with its subfolders: \"NNNNN#name\", \"NNNNN#sub\\name\""},
        {"Languages", kPackage, &S::languages, "language files, \";\"-separated; key=value lines, named by the file"},
        {"Level", kPackage, &S::level, "zlib level 1..9 (default 6); 0 stores every piece"},
        {"CompressAll", kPackage, &S::compressAll, "flag: compress every piece, even where zlib does not make it smaller"},
        {"DiskSize", kPackage, &S::diskSize, "largest disk file in bytes: writes a multi-disk set (0: one file)"},
        {"Seed", kPackage, &S::seed, "fixed seed for token material and build id: byte-identical output"},
        {"Threads", kPackage, &S::threads, "pieces compressed at once (default: the processor count)"},
        {"AgentUrl", kProduct, &S::agentUrl, "ProductInfo: the agent's web address"},
        {"InfoFile", kProduct, &S::infoFile, "ProductInfo: the agent's information file (*.info)"},
        {"AgentExe", kProduct, &S::agentExe, "ProductInfo: the agent program's file name (*.exe)"},
        {"AgentToken", kProduct, &S::agentToken, "ProductInfo: agent token value; give a product's setups the same"},
        {"HideSetup", kProduct, &S::hideSetup, "ProductInfo: 1 runs the setup hidden"},
        {"PublisherKey", kProduct, &S::publisherKey, "ProductInfo: publisher's public key (PEM): signed publications"},
        {"WebUrl", kWeb, &S::webUrl, "WebInfo: folder address of the full setup"},
        {"WebFileName", kWeb, &S::webFileName, "WebInfo: the full setup's file name"},
        {"WebNoLocalCopy", kWeb, &S::webNoLocalCopy, "WebInfo: 1 forbids a copy beside the stub"},
        {"WebToken", kWeb, &S::webToken, "WebInfo: web token value; a web setup and its full setup share it"},
        {"WebSize", kWeb, &S::webSize, "WebInfo: the full setup's size in bytes"},
        {"FullSetup", kWeb, &S::fullSetup, "built full setup: its web token, file name and size go to WebInfo"},
        {"InformTempDrive", kTrailer, &S::informTempDrive, "flag: always show the temporary-drive notice"},
        {"IsCdSet", kTrailer, &S::isCdSet, "flag: the setup is spread over CDs and runs from a copy"},
        {"ShowActivityBar", kTrailer, &S::showActivityBar, "flag: show the activity bar during extraction"},
        {"StubLogBit", kTrailer, &S::stubLogBit, "flag: an agent writes the stub log"},
        {"WebSetup", kTrailer, &S::webSetup, "1: a web-download setup"},
        {"AskBeforeDownload", kTrailer, &S::askBeforeDownload, "1: ask before the download"},
        {"MakeAgent", kTrailer, &S::makeAgent, "1: the extraction also writes the agent program AgentExe"},
        {"AutoUpdateProg", kTrailer, &S::autoUpdateProg, "1: the file is an auto-update agent"},
    };
    return keys;
}

// The search is linear over the table and returns the first name that SameText matches.
const TProjectKey* FindProjectKey(const Text& name) {
    const auto& keys = ProjectKeys();
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const TProjectKey& key) { return SameText(key.name, name); });
    return found == keys.end() ? nullptr : &*found;
}

const TProjectKey& KeyOf(const TSettingField& field) {
    for (const TProjectKey& key : ProjectKeys()) {
        // Two member pointers in the variant compare equal only when they hold the same
        // alternative and point at the same member, so each field finds exactly its own line.
        if (key.field == field) return key;
    }
    // A field without its line in the table is a fault of this file, never
    // of a project.
    std::abort();
}

bool AnyGiven(const TProjectSettings& settings, TKeySection section) {
    const auto& keys = ProjectKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const TProjectKey& key) {
        // std::visit takes the pointer out of the variant, and the overload of IsGiven that fits
        // the field's kind decides whether that field is given.
        return key.section == section && std::visit([&](auto field) { return IsGiven(settings.*field); }, key.field);
    });
}

bool SetProjectKey(TProjectSettings& settings, const TProjectKey& key, const Text& value, const Text& folder,
                   Text& error) {
    const Text written = TrimDequote(value, false);
    // The NUL reason is written first because the check before Store can fail alone; when it does,
    // Store never runs and why still holds this reason.
    Text why = "the value may not contain NUL";
    const bool stored = written.find('\0') == Text::npos &&
                        std::visit([&](auto field) { return Store(written, folder, settings.*field, why); }, key.field);
    // The field keeps its old value on failure because each Store overload returns false before it
    // assigns anything.
    if (!stored) error = Text(key.name) + ": " + why;
    return stored;
}

}  // namespace pack
