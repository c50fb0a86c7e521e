// Where the installed suite lies, what a project takes from it, and the
// version a stub carries.
#include "package/Suite.h"

#include "package/PackFormat.h"
#include "util/Numbers.h"
#include "util/Platform.h"

namespace pack {

namespace {

// Bits falls back to this value when the project gives no Bits.
constexpr int kDefaultBits = 32;
// The version resource: its key in UTF-16, then (after the lengths and
// padding) VS_FIXEDFILEINFO, whose signature the file version's two halves
// follow behind the structure version.
const char kVersionKey[] = "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0";
// The fixed file information's signature must start no more than this many bytes after the start
// of the UTF-16 key, or the image counts as having no version.
constexpr size_t kKeyToSignature = 64;
constexpr uint8_t kFixedInfoSignature[] = {0xBD, 0x04, 0xEF, 0xFE};
// This is the signature's 4 bytes plus the 4 bytes of the structure version; the two 32-bit halves
// of the file version follow.
constexpr size_t kFileVersionOffset = 8;

// The folder that holds path; empty when it has no folder part.
Text ParentOf(const Text& path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator == Text::npos) return Text();
    // A separator at position 0 keeps the root: "/stubpack" gives "/", while "stubpack" gives an
    // empty text.
    return path.substr(0, separator == 0 ? 1 : separator);
}

Text Joined(const Text& folder, const std::vector<Text>& parts) {
    Text path = folder;
    for (const Text& part : parts) path = JoinPath(path, part);
    return path;
}

Text Quoted(const Text& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::vector<Text> SuiteFolderCandidates(const Text& exePath) {
    // With "/opt/x/bin/stubpack", above is "/opt/x", and the candidates are
    // "/opt/x/share/setupstub" and then "/opt/x".
    const Text above = ParentOf(ParentOf(exePath));
    if (exePath.empty() || above.empty()) return {};
    return {Joined(above, {"share", "setupstub"}), above};
}

Text SuiteProgram(const Text& suite, int bits, const Text& name) {
    return Joined(suite, {"win" + IntText(bits), name});
}

Text FindSuiteFolder(const Text& exePath, int bits) {
    for (const Text& suite : SuiteFolderCandidates(exePath)) {
        if (platform::FileExists(SuiteProgram(suite, bits, kSuiteStub))) return suite;
    }
    return Text();
}

Text SuiteStubPlaces(const Text& exePath, int bits) {
    Text places;
    for (const Text& suite : SuiteFolderCandidates(exePath)) {
        places += (places.empty() ? "" : " or ") + Quoted(SuiteProgram(suite, bits, kSuiteStub));
    }
    return places;
}

bool ApplySuiteDefaults(TProjectSettings& settings, const Text& exePath, Text& error) {
    // Store never accepts a negative number, so only written values such as "16" reach the error
    // below.
    const int64_t bits = settings.bits.Or(kDefaultBits);
    if (bits != 32 && bits != 64) {
        error = "Bits: 32 or 64, not " + Quoted(settings.bits.written);
        return false;
    }
    const bool wantsEngine = !IsGiven(settings.engine) && (IsGiven(settings.files) || IsGiven(settings.scripts));
    // When the stub is given and no engine is needed, the suite folder is never searched.
    if (IsGiven(settings.stub) && !wantsEngine) return true;
    const int width = static_cast<int>(bits);
    const Text suite = FindSuiteFolder(exePath, width);
    if (!IsGiven(settings.stub) && suite.empty()) {
        const Text places = SuiteStubPlaces(exePath, width);
        error = "no Stub given, and no installed stub for Bits=" + IntText(bits) +
                (places.empty() ? Text() : " (none at " + places + ")");
        return false;
    }
    // The folder is left empty because the suite path is complete, so Path() returns it unchanged.
    if (!IsGiven(settings.stub)) settings.stub = TPathSetting{SuiteProgram(suite, width, kSuiteStub), Text()};
    const Text engine = suite.empty() ? Text() : SuiteProgram(suite, width, kSuiteEngine);
    // The engine is filled only when the suite's engine file exists; otherwise Engine stays unset
    // and no error is raised here.
    if (wantsEngine && platform::FileExists(engine)) settings.engine = TPathSetting{engine, Text()};
    return true;
}

Text ImageFileVersion(const std::string& image) {
    const size_t key = image.find(std::string(kVersionKey, sizeof kVersionKey - 1));
    if (key == std::string::npos) return Text();
    const std::string signature(reinterpret_cast<const char*>(kFixedInfoSignature), sizeof kFixedInfoSignature);
    const size_t at = image.find(signature, key);
    // The size test makes sure the 16 bytes from the signature to the end of both version halves
    // lie inside the image before they are read.
    if (at == std::string::npos || at - key > kKeyToSignature || image.size() - at < kFileVersionOffset + 8) {
        return Text();
    }
    const auto* fields = reinterpret_cast<const uint8_t*>(image.data() + at + kFileVersionOffset);
    const uint32_t high = ReadLE32(fields);
    const uint32_t low = ReadLE32(fields + 4);
    return IntText(high >> 16) + "." + IntText(high & 0xFFFF) + "." + IntText(low >> 16) + "." + IntText(low & 0xFFFF);
}

}  // namespace pack
