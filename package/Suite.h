// The installed suite: the stubs, the reference engine and the Windows tools
// that a package or the Windows zip lays out beside stubpack, as
//   <prefix>/bin/stubpack, <prefix>/share/setupstub/win32/stub.exe, ...
// An installed stubpack takes its stub and engine from there when a project
// names none, and tells their versions; the folder is found from stubpack's
// own place, so that a moved installation still finds it.
#pragma once

#include <string>
#include <vector>

#include "package/ProjectSettings.h"
#include "util/Text.h"

namespace pack {

constexpr char kSuiteStub[] = "stub.exe";
constexpr char kSuiteEngine[] = "Engine.exe";

// The folders that may hold the suite, for the program at exePath, in the
// order they are tried: <exe's folder>/../share/setupstub (bin/stubpack of a
// package, bin\stubpack.exe of the zip), then <exe's folder>/.. (the
// stubpack.exe that lies in the suite's own win32 or win64 folder).
std::vector<Text> SuiteFolderCandidates(const Text& exePath);
// A program of the suite for 32- or 64-bit setups: suite/win32/name or
// suite/win64/name.
Text SuiteProgram(const Text& suite, int bits, const Text& name);
// The first candidate that holds the stub for bits; empty when none does.
Text FindSuiteFolder(const Text& exePath, int bits);
// Where the stub for bits was looked for: each candidate's, quoted, joined
// by " or ".
Text SuiteStubPlaces(const Text& exePath, int bits);

// Fills what the project leaves to the installed suite: the stub for its
// Bits (32 unless given), and the reference engine when the setup packs
// Files or Scripts but names no Engine. False with the reason when Bits is
// neither 32 nor 64, or when no stub is given and none is installed.
bool ApplySuiteDefaults(TProjectSettings& settings, const Text& exePath, Text& error);

// "1.0.0.1": the file version in a Windows program's version resource (its
// fixed file information); empty when the image has none.
Text ImageFileVersion(const std::string& image);

}  // namespace pack
