// The builder's project keys as typed settings. One table lists every key:
// its name, the part of the setup it describes, the settings field it fills
// (whose type is the key's kind) and its line of help. A value is checked by
// its kind once, when it is set; the builder then reads fields only, so a
// key misspelt in code does not compile. A new key is a line in the table
// and a field here.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "util/Text.h"

namespace pack {

// A path as the author wrote it, with the folder it starts from: the
// project file's, or none for the command line.
struct TPathSetting {
    Text value;
    Text folder;
    // Joined to its folder; empty when not given.
    Text Path() const;
};

// A ";"-separated list of paths, all starting from one folder.
struct TPathListSetting {
    Text value;
    Text folder;
    // Blanks trimmed, empty items left out.
    std::vector<Text> Paths() const;
};

// 0 or 1. A 0 is given too: it still asks for the record its key belongs to.
struct TFlagSetting {
    bool given = false;
    bool on = false;
};

// A number of 0 or more, with the text it was written as (which the WebInfo
// record carries as it is).
struct TNumberSetting {
    Text written;  // empty: not given
    int64_t value = 0;
    int64_t Or(int64_t dflt) const { return written.empty() ? dflt : value; }
};

// An empty value is the same as none, on every kind.
inline bool IsGiven(const Text& setting) { return !setting.empty(); }
inline bool IsGiven(const TPathSetting& setting) { return !setting.value.empty(); }
inline bool IsGiven(const TPathListSetting& setting) { return !setting.value.empty(); }
inline bool IsGiven(const TFlagSetting& setting) { return setting.given; }
inline bool IsGiven(const TNumberSetting& setting) { return !setting.written.empty(); }

// What one setup is built from.
struct TProjectSettings {
    TPathSetting stub;
    TNumberSetting bits;
    TPathSetting output;
    TPathSetting engine;
    Text engineArgs;
    TPathListSetting scripts;
    TPathSetting files;
    TPathListSetting languages;
    TNumberSetting level;
    TFlagSetting compressAll;
    TNumberSetting diskSize;
    TNumberSetting seed;
    TNumberSetting threads;
    Text agentUrl;
    Text infoFile;
    Text agentExe;
    Text agentToken;
    TFlagSetting hideSetup;
    TPathSetting publisherKey;
    Text webUrl;
    Text webFileName;
    TFlagSetting webNoLocalCopy;
    Text webToken;
    TNumberSetting webSize;
    TPathSetting fullSetup;
    TFlagSetting informTempDrive;
    TFlagSetting isCdSet;
    TFlagSetting showActivityBar;
    TFlagSetting stubLogBit;
    TFlagSetting webSetup;
    TFlagSetting askBeforeDownload;
    TFlagSetting makeAgent;
    TFlagSetting autoUpdateProg;
};

// The part of the setup a key describes: the package (its files and how
// they are packed), one of the two records of the product and of the web
// download, or the trailer's flags.
enum class TKeySection { Package, ProductInfo, WebInfo, Trailer };

// The field a key fills; the field's type is the key's kind.
using TSettingField =
    std::variant<Text TProjectSettings::*, TPathSetting TProjectSettings::*, TPathListSetting TProjectSettings::*,
                 TFlagSetting TProjectSettings::*, TNumberSetting TProjectSettings::*>;

struct TProjectKey {
    const char* name;
    TKeySection section;
    TSettingField field;
    const char* help;
};

// Every key, in the order of the help.
const std::vector<TProjectKey>& ProjectKeys();
// The key of that name, ignoring case; null for none.
const TProjectKey* FindProjectKey(const Text& name);
// The key that fills the field; every field has one.
const TProjectKey& KeyOf(const TSettingField& field);
// Whether any key of the section is given.
bool AnyGiven(const TProjectSettings& settings, TKeySection section);

// Sets the key's field from a value as the author wrote it (blanks and
// quotes around it dropped), checked by the key's kind; false with
// "Key: why" in error, leaving the field as it was.
bool SetProjectKey(TProjectSettings& settings, const TProjectKey& key, const Text& value, const Text& folder,
                   Text& error);

// A path that starts from folder; an absolute one, or one with a drive, as
// it is.
Text JoinPath(const Text& folder, const Text& path);

}  // namespace pack
