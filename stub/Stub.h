// The program's entry: start-up, from the first trace line to the last,
// around the run-mode dispatch.
#pragma once

// Start-up from the first trace line to the last; returns the exit code.
int RunStub();
