// Command-line parsing, reports and the progress line, and the file helpers
// of stubpack.
#include "tools/stubpack/Cli.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "util/Platform.h"

namespace cli {

// Option names match ignoring case, and the first matching option wins.
bool Args::Has(const Text& name) const {
    for (const auto& option : options) {
        if (SameText(option.first, name)) return true;
    }
    return false;
}

// Returns an empty value both when the option is absent and when it is given bare, as "--quiet";
// only Has can tell these two cases apart.
Text Args::Option(const Text& name) const {
    for (const auto& option : options) {
        if (SameText(option.first, name)) return option.second;
    }
    return Text();
}

// Reading starts at argv[first], so the entries before it are never parsed.
Args ParseArgs(int argc, char** argv, int first) {
    Args args;
    for (int i = first; i < argc; ++i) {
        const Text arg = argv[i];
        // "--" alone and any single-dash word such as "-x" fall through and count as positional.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t equals = arg.find('=');
            // The name runs from after "--" up to the first '=': "--key=40" has equals at 5,
            // giving name "key" (length 5-2) and value "40"; "--=x" gives an empty name.
            args.options.emplace_back(arg.substr(2, equals == Text::npos ? Text::npos : equals - 2),
                                      equals == Text::npos ? Text() : arg.substr(equals + 1));
        } else {
            args.positional.push_back(arg);
        }
    }
    return args;
}

int Fail(const Text& message, int code) {
    std::fprintf(stderr, "stubpack: %s\n", message.c_str());
    return code;
}

void Warn(const Text& message) {
    std::fprintf(stderr, "stubpack: warning: %s\n", message.c_str());
}

void Print(const Text& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Report(const Args& args, const Text& text) {
    if (!args.Has("quiet")) Print(text);
}

namespace {

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

uint64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WriteStderr(const Text& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Whether the line is shown is fixed here, so Update and Finish do nothing at all under --quiet or
// off a terminal.
Progress::Progress(const Args& args) : shown_(!args.Has("quiet") && StderrIsTerminal()) {}

void Progress::Update(uint64_t done, uint64_t total) {
    if (!shown_) return;
    // The line is made on the first Update and keeps that call's total, so later totals are
    // ignored.
    if (!line_) line_ = std::make_unique<TProgressLine>(total, SteadyMilliseconds);
    WriteStderr(line_->Update(done));
}

void Progress::Finish() {
    if (line_) WriteStderr(line_->Erase());
    // Resetting makes the destructor's second Finish write nothing; an Update after Finish starts
    // a new line.
    line_.reset();
}

// Totals the size of each disk file of the set; a file that cannot be opened or sized adds
// nothing, so the line can reach its end early.
WalkProgress::WalkProgress(const Args& args, const Text& source) : progress_(args) {
    for (const Text& path : unpack::DiskFilesFrom(source)) {
        uint64_t size = 0;
        if (platform::File::OpenRead(path).Size(size)) total_ += size;
    }
    // Showing 0 of the total at once puts the line up before any bytes are walked.
    progress_.Update(0, total_);
}

void WalkProgress::Walked(uint64_t bytes) {
    done_ += bytes;
    progress_.Update(done_, total_);
}

bool ReadWholeFile(const Text& path, uint64_t limit, std::string& bytes, Text& error) {
    platform::File file = platform::File::OpenRead(path);
    uint64_t size = 0;
    if (!file.valid() || !file.Size(size)) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    if (size > limit) {
        error = "\"" + path + "\" is too large";
        return false;
    }
    // An empty file returns true with empty bytes and skips the read, so &bytes[0] is never taken
    // on an empty string.
    bytes.resize(static_cast<size_t>(size));
    // A short read counts as a failure just like an unreadable file.
    if (size > 0 && file.ReadAt(0, &bytes[0], bytes.size()) != bytes.size()) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const Text& path, const std::string& bytes, Text& error) {
    const Text temp = path + ".stubpack-tmp";
    bool written = false;
    {
        platform::File file = platform::File::Create(temp);
        written = file.valid() && file.Write(bytes.data(), bytes.size());
    }
    if (written && platform::RenameFile(temp, path)) return true;
    platform::RemoveFile(temp);
    error = "cannot write \"" + path + "\"";
    return false;
}

Text FolderOf(const Text& path) {
    const size_t separator = path.find_last_of("/\\");
    // "a/b/c" gives "a/b", "/x" gives "/" so the root survives, and a bare "c" gives empty.
    return separator == Text::npos ? Text() : path.substr(0, separator == 0 ? 1 : separator);
}

}  // namespace cli
