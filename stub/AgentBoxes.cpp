// The agent's boxes and texts.
#include "stub/AgentBoxes.h"

#include "stub/AgentKeys.h"

// The stored value is read as an integer and narrowed to int; each box below passes it, so
// captions and button words share one character set.
int AgentCharset(const StubContext& ctx) { return static_cast<int>(ReadAgentInt(ctx, agentkey::CharSet)); }

void ShowAgentError(StubContext& ctx, const Text& text) {
    // The error box always uses BoxOwner::Titled, while the warning and question boxes let the
    // caller pick the owner; captions and button words are read again on every call.
    ShowErrorMessage(ctx.boxStyle, BoxOwner::Titled, text, ReadAgentText(ctx, agentkey::ErrorCaption),
                     ReadAgentText(ctx, agentkey::BtnText), AgentCharset(ctx));
}

void ShowAgentWarning(StubContext& ctx, BoxOwner owner, const Text& text) {
    ShowWarningMessage(ctx.boxStyle, owner, text, ReadAgentText(ctx, agentkey::AttentionCaption),
                       ReadAgentText(ctx, agentkey::BtnText), AgentCharset(ctx), 0);
}

bool AskAgentQuestion(StubContext& ctx, BoxOwner owner, const Text& text) {
    // AskYesNo's answer is passed straight back, with no default when the box is dismissed.
    return AskYesNo(ctx.boxStyle, owner, text, ReadAgentText(ctx, agentkey::ConfirmCaption),
                    ReadAgentText(ctx, agentkey::BtnText), AgentCharset(ctx), 0);
}

// Only s3 to s5 have English fallbacks; s11 to s20 fall back to empty, and the last field is read
// by key, not by name, so it has no fallback here.
TCycleTexts ReadCycleTexts(const StubContext& ctx) {
    // Made in place, in the fields' order: no text is made empty first.
    return {AgentText(ctx, "s3", "File Download Aborted!"),
            AgentText(ctx, "s4", "File not Found!"),
            AgentText(ctx, "s5", "Unable to Download File!"),
            AgentText(ctx, "s11", ""),
            AgentText(ctx, "s12", ""),
            AgentText(ctx, "s13", ""),
            AgentText(ctx, "s14", ""),
            AgentText(ctx, "s15", ""),
            AgentText(ctx, "s16", ""),
            AgentText(ctx, "s17", ""),
            AgentText(ctx, "s18", ""),
            AgentText(ctx, "s19", ""),
            AgentText(ctx, "s20", ""),
            ReadAgentText(ctx, agentkey::InfoProgramName)};
}
