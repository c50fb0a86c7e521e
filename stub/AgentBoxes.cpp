// The agent's boxes and texts.
#include "stub/AgentBoxes.h"

#include "stub/AgentKeys.h"
#include "util/Numbers.h"

int AgentCharset(const StubContext& ctx) { return static_cast<int>(ReadAgentInt(ctx, agentkey::CharSet)); }

void ShowAgentError(StubContext& ctx, const Text& text) {
    ShowErrorMessage(ctx.boxStyle, BoxOwner::Titled, text, ReadAgentText(ctx, agentkey::ErrorCaption),
                     ReadAgentText(ctx, agentkey::BtnText), AgentCharset(ctx));
}

void ShowAgentWarning(StubContext& ctx, BoxOwner owner, const Text& text) {
    ShowWarningMessage(ctx.boxStyle, owner, text, ReadAgentText(ctx, agentkey::AttentionCaption),
                       ReadAgentText(ctx, agentkey::BtnText), AgentCharset(ctx), 0);
}

bool AskAgentQuestion(StubContext& ctx, BoxOwner owner, const Text& text) {
    return AskYesNo(ctx.boxStyle, owner, text, ReadAgentText(ctx, agentkey::ConfirmCaption),
                    ReadAgentText(ctx, agentkey::BtnText), AgentCharset(ctx), 0);
}

TCycleTexts ReadCycleTexts(const StubContext& ctx) {
    TCycleTexts t;
    t.s3 = AgentText(ctx, "s3", "File Download Aborted!");
    t.s4 = AgentText(ctx, "s4", "File not Found!");
    t.s5 = AgentText(ctx, "s5", "Unable to Download File!");
    Text* const numbered[] = {&t.s11, &t.s12, &t.s13, &t.s14, &t.s15, &t.s16, &t.s17, &t.s18, &t.s19, &t.s20};
    for (int i = 0; i < 10; ++i) *numbered[i] = AgentText(ctx, ("s" + IntText(11 + i)).c_str(), "");
    t.programName = ReadAgentText(ctx, agentkey::InfoProgramName);
    return t;
}
