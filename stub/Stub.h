// The program's entry: start-up, from the first trace line to the last,
// around the run-mode dispatch.
#pragma once

#include <windows.h>

#include "util/Text.h"

// Makes the process's context from the image and the command line, runs
// the dispatch and returns the exit code.
int RunStub(HINSTANCE instance, const Text& commandLine, const Text& image);
