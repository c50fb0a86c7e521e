// stubpack inform: the inform file of a publication, carrying the product's
// token the way the agent proves it (read from any setup or agent program of
// the product) and the message; "stubpack scramble" may scramble it after.
#include "package/PackX.h"
#include "tools/stubpack/Cli.h"

namespace {

// An inform text is a page of text, not a download.
constexpr uint64_t kMaxMessage = 4u << 20;

}  // namespace

int RunInform(const cli::Args& args) {
    if (args.positional.size() != 3) return cli::Fail("inform needs SETUP, MESSAGE and OUTPUT", cli::kUsage);
    const Text& source = args.positional[0];
    const Text token = TGFileInfo(source).AgentToken(false);
    if (!TryDecodeToken(token)) return cli::Fail(source + ": no product token (AgentToken) that decodes");
    std::string message;
    Text error;
    if (!cli::ReadWholeFile(args.positional[1], kMaxMessage, message, error) ||
        !cli::WriteFileAtomically(args.positional[2], "|" + token + "|||" + message, error)) {
        return cli::Fail(error);
    }
    cli::Print("wrote the inform file " + args.positional[2] + "\n");
    return cli::kOk;
}
