// The information file of a publication as text: reading a key the way the
// agent's INI reader finds it, and filling in the pins of the files it
// publishes without touching any other byte the author wrote. Needs no
// cryptography: digests come in as values.
#pragma once

#include <cstdint>
#include <optional>

#include "stub/AgentKeys.h"
#include "util/CryptoFormat.h"
#include "util/Text.h"

namespace infofile {

// The raw text of key: in the first section of its name (ignoring case),
// the first line that sets it (name ignoring case and blanks), the value
// with blanks and one pair of double quotes around it dropped; empty when
// missing, as the agent reads it.
Text RawValue(const Text& ini, const TAgentKey& key);

// The text with key set to value: every line that sets it in a section of
// its name goes, and "key=value" ends the first such section (a new section
// at the end when there is none). Lines end as the text's first line does.
Text SetValue(const Text& ini, const TAgentKey& key, const Text& value);
// The text without any line that sets key in a section of its name.
Text RemoveValue(const Text& ini, const TAgentKey& key);

// A published file's pin: its size in bytes and its SHA-256.
struct TPin {
    uint64_t size = 0;
    crypto::TDigest sha256{};
};

// The two pins of the update file (NameOfUpdateFile) and of the inform file
// (NameOfInformFile): set where a file is given, removed where not, so that
// no pin names a file that is not published.
Text WithPins(const Text& ini, const std::optional<TPin>& update, const std::optional<TPin>& inform);

// What the information file says of one published file.
struct TPublishedFile {
    Text name;                              // empty: none published
    std::optional<int64_t> size;            // nullopt: no size key
    std::optional<crypto::TDigest> sha256;  // nullopt: missing or not 64 hex digits
    Text sha256Text;                        // as written, for the report
};
TPublishedFile UpdateFile(const Text& ini);
TPublishedFile InformFile(const Text& ini);

}  // namespace infofile
