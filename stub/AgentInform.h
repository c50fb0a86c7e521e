// The inform cycle a positive decision runs: downloads and proves the inform
// file and shows its message (or opens its web address).
#pragma once

#include "stub/StubGlob.h"

// True when something was shown.
bool PerformAutoInform(StubContext& ctx);
