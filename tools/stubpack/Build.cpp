// stubpack build and stubpack scramble.
#include <random>

#include "net/DownloadRules.h"
#include "package/PackProject.h"
#include "package/PackWriter.h"
#include "package/Suite.h"
#include "tools/stubpack/Cli.h"
#include "util/Crypto.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Scramble.h"

namespace {

constexpr uint64_t kMaxProjectFile = 1 << 20;
constexpr uint64_t kMaxScrambleInput = 64u << 20;
constexpr int kLowestKey = 33;
constexpr int kHighestKey = 122;

bool ReadProject(const Text& path, pack::TProjectFile& project, Text& error) {
    std::string text;
    if (!cli::ReadWholeFile(path, kMaxProjectFile, text, error)) return false;
    if (pack::ReadProjectFile(text, cli::FolderOf(path), project, error)) return true;
    error = path + ": " + error;
    return false;
}

Text Summary(const pack::TPackPlan& plan, const pack::TPackSummary& summary) {
    Text text;
    for (const Text& output : summary.outputs) text += "wrote " + output + "\n";
    text += IntText(static_cast<int64_t>(plan.files.size())) + " files in " + IntText(summary.trailer.ChunkCount) +
            " pieces (" + IntText(summary.storedPieces) +
            " stored): " + IntText(static_cast<int64_t>(summary.inputBytes)) + " -> " +
            IntText(static_cast<int64_t>(summary.outputBytes)) + " bytes\n";
    return text;
}

// The key character: given, drawn from the seed, or random.
bool ScrambleKey(const cli::Args& args, unsigned char& key, Text& error) {
    int64_t value = 0;
    if (args.Has("key")) {
        if (!TryParseInt64(args.Option("key"), value) || value < kLowestKey || value > kHighestKey) {
            error = "--key must be a number from 33 to 122";
            return false;
        }
    } else {
        int64_t seed = 0;
        if (args.Has("seed") && (!TryParseInt64(args.Option("seed"), seed) || seed < 0)) {
            error = "--seed must be a number";
            return false;
        }
        std::mt19937_64 generator(args.Has("seed") ? static_cast<uint64_t>(seed) : std::random_device()());
        value = kLowestKey + static_cast<int64_t>(generator() % (kHighestKey - kLowestKey + 1));
    }
    key = static_cast<unsigned char>(value);
    return true;
}

std::optional<crypto::TDigest> FileSha256(const platform::File& file, uint64_t n) {
    return crypto::Sha256OfFile(file, n, TBlockPump());
}

// An address opened as plain http:// (one without a scheme is opened so too).
bool IsPlainHttp(const Text& url) {
    const std::optional<Text> opened = OpenableUrl(url);
    return opened && StartsWith("http://", *opened, true);
}

// One line for a setup whose downloads anyone on the path could replace:
// the agent's address in plain http:// without a publisher key, a web
// setup's without the pin of its full setup; empty when neither.
Text PlainHttpWarning(const pack::TProjectSettings& settings) {
    Text parts;
    if (pack::IsGiven(settings.agentUrl) && IsPlainHttp(settings.agentUrl) && !pack::IsGiven(settings.publisherKey))
        parts = "AgentUrl (set PublisherKey)";
    if (settings.webSetup.on && IsPlainHttp(settings.webUrl) && !pack::IsGiven(settings.fullSetup))
        parts += Text(parts.empty() ? "" : " and ") + "WebUrl (build with FullSetup to pin the full setup)";
    if (parts.empty()) return parts;
    return settings.output.Path() + " fetches over plain http:// with neither a key nor a pin: " + parts +
           "; or serve over https://";
}

// Writes one setup, with the progress line, and reports what it wrote.
bool BuildSetup(const pack::TProject& project, const cli::Args& args, Text& error) {
    pack::TPackPlan plan;
    pack::TPackSummary summary;
    if (!project.MakePlan(plan, FileSha256, error)) return false;
    const Text warning = PlainHttpWarning(project.settings);
    if (!warning.empty()) cli::Warn(warning);
    cli::Progress progress(args);
    const bool written = pack::WritePackage(plan, summary, error,
                                            [&](uint64_t done, uint64_t total) { progress.Update(done, total); });
    progress.Finish();
    if (written) cli::Report(args, Summary(plan, summary));
    return written;
}

}  // namespace

int RunBuild(const cli::Args& args) {
    if (args.positional.size() > 1) return cli::Fail("build takes one project file", cli::kUsage);
    pack::TProjectFile project;
    Text error;
    if (!args.positional.empty() && !ReadProject(args.positional[0], project, error)) return cli::Fail(error);
    for (const auto& option : args.options) {
        if (SameText(option.first, "quiet")) continue;
        if (!project.setup.Set(option.first, option.second, Text(), error)) return cli::Fail(error, cli::kUsage);
    }
    // The installed suite fills in the stub and engine a project leaves out;
    // the full setup of a pair takes the web setup's first.
    const Text exe = platform::ExecutablePath();
    if (!pack::ApplySuiteDefaults(project.setup.settings, exe, error)) return cli::Fail(error);
    // A [FullSetup] is built first: the web setup reads its token, name and size.
    if (project.hasFull && (!pack::PairWebAndFullSetup(project.setup, project.full, error) ||
                            !pack::ApplySuiteDefaults(project.full.settings, exe, error) ||
                            !BuildSetup(project.full, args, error))) {
        return cli::Fail("[FullSetup]: " + error);
    }
    if (!BuildSetup(project.setup, args, error)) return cli::Fail(error);
    return cli::kOk;
}

int RunScramble(const cli::Args& args) {
    if (args.positional.size() != 2) return cli::Fail("scramble needs INPUT and OUTPUT", cli::kUsage);
    for (const auto& option : args.options) {
        if (!SameText(option.first, "hex") && !SameText(option.first, "key") && !SameText(option.first, "seed")) {
            return cli::Fail("unknown option --" + option.first, cli::kUsage);
        }
    }
    unsigned char key = 0;
    std::string plain;
    Text error;
    if (!ScrambleKey(args, key, error)) return cli::Fail(error, cli::kUsage);
    if (!cli::ReadWholeFile(args.positional[0], kMaxScrambleInput, plain, error) ||
        !cli::WriteFileAtomically(args.positional[1], ScrambleText(plain, key, args.Has("hex")), error)) {
        return cli::Fail(error);
    }
    return cli::kOk;
}
