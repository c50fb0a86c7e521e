// The agent's boxes: their captions and button words from section "MsgBox"
// of the .original file, and the texts of section "AutoUpdate" that the
// update cycle composes its messages of.
#pragma once

#include "stub/AgentTexts.h"
#include "stub/StubGlob.h"
#include "ui/VMsgBox.h"
#include "util/Text.h"

// The character set of the agent's boxes ("CharSet").
int AgentCharset(const StubContext& ctx);
// An error box with the "Error" caption.
void ShowAgentError(StubContext& ctx, const Text& text);
// A warning box with the "Attention" caption.
void ShowAgentWarning(StubContext& ctx, BoxOwner owner, const Text& text);
// A Yes/No question with the "Confirm" caption; true for Yes.
bool AskAgentQuestion(StubContext& ctx, BoxOwner owner, const Text& text);
// "s3".."s5" (with their defaults), "s11".."s20" and the product's name.
TCycleTexts ReadCycleTexts(const StubContext& ctx);
