// What the stubpack commands share: the parsed command line, messages, the
// progress line of long work, and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "package/UnPack.h"
#include "util/ProgressLine.h"
#include "util/Text.h"

namespace cli {

// Exit codes: 0 done (or sound), 1 failed (or damaged), 2 wrong usage.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Args {
    std::vector<Text> positional;
    std::vector<std::pair<Text, Text>> options;  // "--name=value" or "--name" (value empty)
    bool Has(const Text& name) const;
    Text Option(const Text& name) const;
};

Args ParseArgs(int argc, char** argv, int first);

// "stubpack: " + message on stderr; returns code.
int Fail(const Text& message, int code = kFailed);
// "stubpack: warning: " + message on stderr, even with --quiet: it tells of
// a setup that is built but weaker than it should be.
void Warn(const Text& message);
void Print(const Text& text);
// Prints what a command did, unless --quiet asks for errors only.
void Report(const Args& args, const Text& text);

// The progress line of long work, on stderr: shown only when stderr is a
// terminal and --quiet is not given, so that logs stay clean. Finish erases
// it; call it before printing anything else.
class Progress {
public:
    explicit Progress(const Args& args);
    ~Progress() { Finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The first call starts the clock of the rate.
    void Update(uint64_t done, uint64_t total);
    void Finish();

private:
    const bool shown_;
    std::unique_ptr<TProgressLine> line_;
};

// A walk (verify, extract) that moves the progress line over the package
// bytes of the set that source begins.
class WalkProgress : public unpack::TExtractEvents {
public:
    WalkProgress(const Args& args, const Text& source);
    void Walked(uint64_t bytes) override;
    void Finish() { progress_.Finish(); }

private:
    Progress progress_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
};

bool ReadWholeFile(const Text& path, uint64_t limit, std::string& bytes, Text& error);
// Writes to a temporary name beside path, then renames it over path.
bool WriteFileAtomically(const Text& path, const std::string& bytes, Text& error);
// The folder part of a path without its separator; empty for a bare name.
Text FolderOf(const Text& path);

}  // namespace cli

int RunBuild(const cli::Args& args);
int RunScramble(const cli::Args& args);
int RunInspect(const cli::Args& args);
int RunVerify(const cli::Args& args);
int RunExtract(const cli::Args& args);
int RunAgent(const cli::Args& args);
int RunInform(const cli::Args& args);
int RunKeygen(const cli::Args& args);
int RunPublish(const cli::Args& args);
// stubpack verify --publication: called by RunVerify.
int RunVerifyPublication(const cli::Args& args);
