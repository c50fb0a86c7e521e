// stubpack: the builder and inspector that installer authors use. Builds a
// setup from a project file, scrambles inform texts, and inspects, verifies
// and extracts setups and disk files. Each command is a thin layer over the
// portable package code that the stub itself uses.
#include <zlib.h>

#include <cstdio>

#include "package/PackProject.h"
#include "package/Suite.h"
#include "stub/Version.h"
#include "tools/stubpack/Cli.h"
#include "util/Platform.h"

namespace {

// Printed by help and, on any unknown or missing command, to stderr.
const char kUsageText[] =
    "usage: stubpack COMMAND ...\n"
    "\n"
    "  stubpack --version\n"
    "      Prints stubpack's version and, for each installed stub, its version\n"
    "      and build id (the CRC-32 of its image) and where it lies.\n"
    "  stubpack build [--quiet] [PROJECT.ini] [--Key=value ...]\n"
    "      Writes a setup: the stub with the package appended (and, with DiskSize,\n"
    "      the disk files OUTPUT.002, .003, ...). Keys come from the [Setup]\n"
    "      section of the project file, and each may also be given (or overridden)\n"
    "      on the command line. Paths in the file are relative to its folder.\n"
    "  stubpack scramble [--hex] [--key=N | --seed=N] INPUT OUTPUT\n"
    "      Writes INPUT in the \"Scrambled=01\" form of inform files; --hex adds the\n"
    "      hex outer layer; the key character is N (33..122), seeded or random.\n"
    "  stubpack inspect [--json] FILE\n"
    "      Lists a setup or disk file: trailer, flags, header records (tokens only\n"
    "      as valid or damaged), every chunk and the checksum verdict.\n"
    "  stubpack verify [--quiet] FILE\n"
    "      Checks checksum, structure and every chunk of a setup and its disk\n"
    "      files, and the form of its publisher key and pin; exit code 0 only\n"
    "      when sound, else the first bad record is named.\n"
    "  stubpack verify --publication=INFO SETUP\n"
    "      Checks a publication as the agent of SETUP (any setup or agent of the\n"
    "      product) will: the signature INFO.sig by the product's publisher key,\n"
    "      and the update and inform files beside INFO against their pinned\n"
    "      sizes and SHA-256s and the product's token; names every fault.\n"
    "  stubpack extract [--quiet] FILE FOLDER\n"
    "      Extracts the packaged files (and the agent program, with MakeAgent)\n"
    "      into FOLDER, following a multi-disk set.\n"
    "  stubpack agent SETUP [OUTPUT]\n"
    "      Writes the product's plain agent program (the bytes a setup with\n"
    "      MakeAgent leaves beside it: stub, header records, agent flag), by\n"
    "      default as the setup's AgentExe in the setup's folder.\n"
    "  stubpack inform SETUP MESSAGE OUTPUT\n"
    "      Writes the inform file of a publication: the product's token from\n"
    "      SETUP (any setup or agent program of the product) and the text of\n"
    "      MESSAGE (plain or Rich Text); scramble it afterwards if wanted.\n"
    "  stubpack keygen NAME\n"
    "      Writes a new publisher key pair: NAME.key, the private key (PKCS#8\n"
    "      PEM, readable by its owner only), and NAME.pub, the public key that\n"
    "      PublisherKey names; prints the key's fingerprint. Overwrites nothing.\n"
    "  stubpack publish --key=KEY INFO FOLDER\n"
    "      Writes a signed publication into FOLDER: the information file INFO\n"
    "      with the size and SHA-256 of the update file (NameOfUpdateFile) and of\n"
    "      the inform file (NameOfInformFile) found in FOLDER filled in, and its\n"
    "      signature INFO.sig by KEY. The update file must be a setup carrying a\n"
    "      product token, the inform file the same product's token.\n"
    "\n"
    "On a terminal, build, verify and extract show a progress line on stderr\n"
    "(bytes done of the total, rate, time left), erased when they end; --quiet\n"
    "shows none and reports only errors and warnings.\n"
    "\n"
    "Exit codes: 0 done or sound, 1 failed or damaged, 2 wrong usage.\n";

void PrintHelp() {
    Text text = kUsageText;
    text += "\nProject keys (section [Setup]; flags are 0 or 1):\n";
    for (const pack::TProjectKey& key : pack::ProjectKeys()) {
        Text name = key.name;
        // The name is padded to 19 columns so the help texts line up in one column.
        name.resize(19, ' ');
        text += "  " + name + key.help + "\n";
    }
    text +=
        "\nExample project file:\n"
        "  [Setup]\n"
        "  Stub=../build/win32/bin/stub.exe\n"
        "  Output=out/setup.exe\n"
        "  Engine=engine/Engine.exe\n"
        "  Scripts=engine/engine.ini\n"
        "  Files=app\n"
        "  Languages=lang/English.txt;lang/German.txt\n";
    cli::Print(text);
}

// The stub image is read whole for its CRC-32; this caps it at 67,108,864 bytes (64 << 20).
constexpr uint64_t kMaxStubImage = 64u << 20;

// "version 1.0.0.1, build id 1a2b3c4d, PATH" of the installed stub for bits,
// or where none was found.
Text InstalledStub(int bits) {
    const Text exe = platform::ExecutablePath();
    // The suite is looked for relative to stubpack's own executable. When nothing is found, the
    // places searched are shown instead.
    const Text suite = pack::FindSuiteFolder(exe, bits);
    if (suite.empty()) return "not installed (none at " + pack::SuiteStubPlaces(exe, bits) + ")";
    const Text path = pack::SuiteProgram(suite, bits, pack::kSuiteStub);
    std::string image;
    Text error;
    if (!cli::ReadWholeFile(path, kMaxStubImage, image, error)) return error;
    // CRC-32 with seed 0 over the whole image. The cap above keeps the size within uInt.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(image.data()), static_cast<uInt>(image.size()));
    const Text version = pack::ImageFileVersion(image);
    char id[9];
    // Eight lowercase hex digits, zero-padded: a CRC of 0x1A2B gives "00001a2b". id holds the
    // eight digits plus the terminator.
    std::snprintf(id, sizeof id, "%08lx", static_cast<unsigned long>(crc));
    return "version " + (version.empty() ? Text("unknown") : version) + ", build id " + id + ", " + path;
}

void PrintVersion() {
    cli::Print("stubpack " STUB_VERSION_TEXT "\n32-bit stub: " + InstalledStub(32) + "\n64-bit stub: " +
               InstalledStub(64) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    // stubpack.exe is often run from a download folder too.
    platform::RestrictLibrarySearch();
    // The command is argv[1]; options and operands are parsed from argv[2] onward, so each Run
    // function sees only its own arguments.
    const Text command = argc > 1 ? argv[1] : "";
    const cli::Args args = cli::ParseArgs(argc, argv, 2);
    // Help is shown for any of these three commands, or for a --help given after any command.
    if (command == "--help" || command == "-h" || command == "help" || args.Has("help")) {
        PrintHelp();
        return cli::kOk;
    }
    if (command == "--version") {
        PrintVersion();
        return cli::kOk;
    }
    if (command == "build") return RunBuild(args);
    if (command == "scramble") return RunScramble(args);
    if (command == "inspect") return RunInspect(args);
    if (command == "verify") return RunVerify(args);
    if (command == "extract") return RunExtract(args);
    if (command == "agent") return RunAgent(args);
    if (command == "inform") return RunInform(args);
    if (command == "keygen") return RunKeygen(args);
    if (command == "publish") return RunPublish(args);
    std::fputs(kUsageText, stderr);
    // An empty command gets only the usage text and exit code 2. An unknown command also gets a
    // message naming it.
    return command.empty() ? cli::kUsage : cli::Fail("unknown command \"" + command + "\"", cli::kUsage);
}
