// stubpack agent: the plain agent program a setup with MakeAgent leaves
// beside the product, written on its own so that a product's build can ship it.
#include "package/PackFormat.h"
#include "package/PackX.h"
#include "package/UnPack.h"
#include "tools/stubpack/Cli.h"
#include "util/Platform.h"

int RunAgent(const cli::Args& args) {
    if (args.positional.empty() || args.positional.size() > 2) {
        return cli::Fail("agent needs SETUP and optionally OUTPUT", cli::kUsage);
    }
    const Text& source = args.positional[0];
    const TGFileInfo info(source);
    const Text name = info.AgentExeName();
    if (name.empty()) return cli::Fail(source + ": the setup names no agent program (AgentExe)");
    if (!pack::IsFlatPieceName(name)) return cli::Fail(source + ": the agent name \"" + name + "\" is not a plain file name");
    const Text folder = cli::FolderOf(source);
    const Text output = args.positional.size() == 2 ? args.positional[1]
                                                      : (folder.empty() ? name : folder + platform::kPathSeparator + name);
    // Written under a temporary name: a failure leaves nothing behind.
    const Text temp = output + ".stubpack-tmp";
    unpack::TExtractEvents events;
    const unpack::TExtractFailure failure = unpack::WriteAgentProgram(source, temp, events);
    if (failure.failed() || !platform::RenameFile(temp, output)) {
        platform::RemoveFile(temp);
        return cli::Fail(failure.failed() ? failure.Describe() : "cannot write \"" + output + "\"");
    }
    cli::Print("wrote the agent program " + output + "\n");
    return cli::kOk;
}
