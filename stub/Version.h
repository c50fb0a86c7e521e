// The program's version, for its version resource, its traces and stubpack
// --version. Its one source is project(VERSION) in CMakeLists.txt, which
// defines the four numbers for every program of the suite.
#pragma once

#define STUB_VERSION_MAJOR SUITE_VERSION_MAJOR
#define STUB_VERSION_MINOR SUITE_VERSION_MINOR
#define STUB_VERSION_PATCH SUITE_VERSION_PATCH
#define STUB_VERSION_BUILD SUITE_VERSION_BUILD
#define STUB_VERSION_QUOTED_(n) #n
#define STUB_VERSION_QUOTED(n) STUB_VERSION_QUOTED_(n)
// "1.0.0.1", as adjacent literals that the compilers join.
#define STUB_VERSION_TEXT                                                                         \
    STUB_VERSION_QUOTED(SUITE_VERSION_MAJOR) "." STUB_VERSION_QUOTED(SUITE_VERSION_MINOR) "." \
        STUB_VERSION_QUOTED(SUITE_VERSION_PATCH) "." STUB_VERSION_QUOTED(SUITE_VERSION_BUILD)
