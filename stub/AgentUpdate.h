// The update cycle a positive decision runs: tells or asks before
// downloading, downloads and proves the new setup, asks again, shuts the
// running program down, installs the setup through the setup flow, records
// the new version, tells the user and starts the program again; and the
// agent's restart through its plain program afterwards.
#pragma once

#include "stub/StubGlob.h"

// True when the setup signalled success.
bool PerformAutoUpdate(StubContext& ctx);
// Starts the plain agent anew with this agent's override list and ends this
// agent, unless another program has set its lifetime.
void ReStartAutoUpdateExe(StubContext& ctx);
