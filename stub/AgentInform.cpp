// The inform cycle.
#include "stub/AgentInform.h"

#include <windows.h>

#include "package/PackX.h"
#include "stub/AgentBoxes.h"
#include "stub/AgentFetch.h"
#include "stub/AgentKeys.h"
#include "stub/StubInformDlg.h"
#include "util/Numbers.h"

namespace {

void Step(StubContext& ctx, int step) { TraceStep(ctx, "PerformAutoInform", step); }

bool RunInformCycle(StubContext& ctx) {
    const Text folder = ReadAgentText(ctx, agentkey::DownloadURL_UPDATE);
    const Text name = ReadAgentText(ctx, agentkey::NameOfInformFile);
    // Without a folder or an inform file name, nothing is fetched and the cycle reports that
    // nothing was shown.
    if (folder.empty() || name.empty()) return false;
    Step(ctx, 2);
    ctx.agent.counters.agentState = AgentState::Downloading;
    // The client hears 1 before the fetch and 2 after it, whether or not the fetch succeeded.
    NotifyClient(ctx, ClientNote::Download, 1);
    TFetchedFile fetched;
    const bool ok = DownloadFileAU(ctx, folder, name, AUFileKind::Inform, &fetched).ok;
    // The copy beside the agent is made only from a proved file. If it cannot be written, the
    // message is still shown.
    if (ok) KeepInformFile(ctx, fetched);
    NotifyClient(ctx, ClientNote::Download, 2);
    if (!ok) return false;
    Step(ctx, 3);
    // The message is the text that was proved.
    const TTokenText inform = SplitTokenText(fetched.informText);
    // The message comes from the proved text held in fetched, not from a fresh read of the file,
    // so a later change on disk does not reach the dialog.
    const bool shown = ShowInformDialog(
        ctx.trace, StubWindow(ctx), AgentText(ctx, "s34", "New Version"), AgentText(ctx, "s35", "Download"),
        AgentCharset(ctx), static_cast<int>(ReadAgentInt(ctx, agentkey::FontSize)),
        ReadAgentText(ctx, agentkey::FontName), false, static_cast<int>(ReadAgentInt(ctx, agentkey::AutoInformH)),
        static_cast<int>(ReadAgentInt(ctx, agentkey::AutoInformW)), ReadAgentText(ctx, agentkey::DownloadURL_INFORM),
        inform.message);
    // Only a shown message raises VersionOriginal to VersionNew. The decision's version test then
    // finds the same publication not higher, and it is not shown again.
    if (shown) WriteVersionOriginal(ctx, static_cast<int32_t>(ReadAgentInt(ctx, agentkey::VersionNew)));
    Step(ctx, 4);
    return shown;
}

}  // namespace

bool PerformAutoInform(StubContext& ctx) {
    ctx.StubLog("PerformAutoInform() - START ");
    // Step 1 is traced here, and steps 2 to 4 inside the cycle, so the trace shows how far the
    // cycle got.
    Step(ctx, 1);
    const bool result = RunInformCycle(ctx);
    ctx.StubLog("PerformAutoInform() - END ", BoolText(result));
    return result;
}
