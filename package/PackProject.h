// The builder's project: the keys an author sets in an INI project file
// (section [Setup]) or on the command line, read into typed settings
// (ProjectSettings.h), and their translation into a package plan: the
// header records (language table, product and web records with their
// tokens), the files in package order and the per-build block. Token
// material and generated token values come from one seeded generator, so a
// fixed seed gives byte-identical output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/PackWriter.h"
#include "package/ProjectSettings.h"
#include "util/CryptoFormat.h"
#include "util/Platform.h"
#include "util/Text.h"

namespace pack {

// The SHA-256 of a file's first n bytes, read through the handle given;
// nullopt when it cannot be had. The core carries no cryptography: the
// builder passes the platform's (util/Crypto.h).
using TFileDigest = std::function<std::optional<crypto::TDigest>(const platform::File& file, uint64_t n)>;

// The seeded material of one build, drawn in a fixed order so that a value
// set by the author does not shift the others.
struct TBuildMaterial {
    std::string buildId;        // 16 bytes
    std::string agentValue;     // 8 bytes: a generated agent token value
    std::string agentMaterial;  // EncodeToken's free bytes
    std::string webValue;
    std::string webMaterial;
};

// The project of one setup: its settings, read from a section of a project
// file and from the command line, and the plan they make.
struct TProject {
    // Reads one section ([Setup] or [FullSetup]) of an INI text, skipping
    // the other; relative paths in it start at folder. False with
    // "line N: ..." in error for anything unknown.
    bool ReadIni(const Text& text, const Text& folder, Text& error, const Text& section = "Setup");
    // Sets one key (ignoring case), replacing a value from the project file.
    bool Set(const Text& key, const Text& value, const Text& folder, Text& error);
    // The plan for WritePackage: reads the language files and the
    // publisher's key, lists the application folder, reads a full setup's
    // web token and size and pins it by its digest.
    bool MakePlan(TPackPlan& plan, const TFileDigest& digest, Text& error) const;

    TProjectSettings settings;
};

// A project file: [Setup], and optionally [FullSetup], the full setup of
// the web setup that [Setup] then describes.
struct TProjectFile {
    TProject setup;
    bool hasFull = false;
    TProject full;
};
bool ReadProjectFile(const Text& text, const Text& folder, TProjectFile& project, Text& error);
// Makes the web setup and its full setup one pair: the full setup takes the
// stub, bits, languages, seed, level, threads and publisher's key of the web
// setup unless it sets its own, and a web token (its own, the web setup's, or one drawn from the
// seed); the web setup becomes a web setup (WebSetup=1) whose FullSetup is
// the full setup's output. Build the full setup first.
bool PairWebAndFullSetup(TProject& web, TProject& full, Text& error);

// One language file ("key=value" lines; its name is the file's base name)
// as a LangTable entry; false with the reason in error.
bool LanguageEntry(const Text& name, const Text& text, Text& entry, Text& error);
// The LangTable of these entries; the character 2 when there are none.
bool LanguageTable(const std::vector<Text>& entries, Text& table, Text& error);

TBuildMaterial DrawBuildMaterial(uint64_t seed);
// The per-build block's data: the build id in hex, then dots.
std::string BuildBlockText(const std::string& buildId);

}  // namespace pack
