// The package reader: what one package file holds in its trailer and header
// records, the checksum that protects it and the token decoder. The chunk
// records are read by the extraction, not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package/PackFormat.h"
#include "util/Platform.h"
#include "util/Text.h"

bool IsPeFile(const platform::File& file);
uint64_t StoredEnd(const platform::File& file);
// Where the package of the file ends: the stored end offset of a stub image
// when one is set, else the end of the file; 0 when the size cannot be told.
uint64_t PackageEnd(const platform::File& file);
// Reads the trailer of a package file into the record (zero-filled first).
void ReadTrailer(const platform::File& file, pack::TPackTrailer& trailer);
void ReadTrailer(const Text& path, pack::TPackTrailer& trailer);

// Empty when the file carries no signature or its package (header records,
// chunk records and trailer, between DataStart and a stored end offset)
// lies wholly in the bytes the signature covers; otherwise why not. A
// signed file whose package would end at the end of the file (no end
// offset stored) fails: its trailer lies in the certificate table.
Text PackageOutsideSignature(const platform::File& file, const pack::TPackTrailer& trailer);
// The agent program a web setup makes from its own image: cut at the stored
// end offset when that lies within the image (whatever follows it, a
// signature among others, would be broken by the next step anyway), then
// AutoUpdateProg (trailer byte 69, the fifth byte from the end) set to 1.
std::string AgentImageFromStub(std::string image);

// The additive checksum that PackChecksum holds (1234 above 50 MiB).
uint32_t FileChecksum(const Text& path, uint32_t trailerLength);
uint32_t FileChecksum(const platform::File& file, uint32_t trailerLength);

// The value a stored token carries, or nothing when the token is damaged.
std::optional<Text> TryDecodeToken(const Text& stored);
// The value a stored token carries; a damaged token gives a random number
// text, so that it compares unequal with anything.
Text DecodeToken(const Text& stored);
// An inform text as the agent downloads it, plain or in the scrambled form:
// anything up to a first "|", the product's token as stored, "|", two unused
// fields each closed by "|", then the message, which may itself hold "|". A
// missing "|" leaves the rest of the text to the field being read.
struct TTokenText {
    std::optional<Text> token;  // the decoded token; nothing when it is damaged
    Text message;
};
TTokenText SplitTokenText(const Text& text);

// The builder's side: the token that carries the value (layout in PackX.cpp).
// randomBytes supplies the free material in order (the two key bytes, the
// two padding lengths, then the padding); material past its end reads as 0.
// An empty value cannot be carried and gives an empty token.
Text EncodeToken(const Text& value, const std::string& randomBytes);

// What the reader learnt about one package file. Holds no open file. A
// signed file whose package lies outside its signature reads as no package.
class TGFileInfo {
public:
    explicit TGFileInfo(const Text& path);
    // Read through a file the caller holds open (and has proved).
    explicit TGFileInfo(const platform::File& file);

    pack::TPackTrailer trailer;  // DataStart advanced past the header records read
    Text LangTable;
    Text ProductInfo;
    Text WebInfo;

    // SpaceNeeded for a drive with the given cluster size (bytes; 0 unknown).
    double RequiredSpaceForCluster(uint32_t clusterSize) const;
    double GetRequiredSpace(const Text& folder) const;

    bool InformTempDrive() const { return Flag(pack::kInformTempDrive); }
    bool IsMultiDisk() const { return Flag(pack::kIsMultiDisk); }
    bool IsCdSet() const { return Flag(pack::kIsCdSet); }
    bool ShowActivityBar() const { return Flag(pack::kShowActivityBar); }
    bool StubLogBit() const { return Flag(pack::kStubLogBit); }
    bool IsWebSetup() const { return trailer.WebSetup == 1; }
    bool AskBeforeDownload() const { return trailer.AskBeforeDownload == 1; }
    bool MakeAgent() const { return trailer.MakeAgent == 1; }
    bool IsAutoUpdateProg() const { return trailer.AutoUpdateProg == 1; }

    Text AgentUrl() const;
    Text AgentExeName() const;
    Text InfoFileName() const;
    Text OriginalFileName() const;
    Text AgentToken(bool decode) const;
    bool HideSetup() const;
    // The publisher's public key (package/Publication.h), empty for a
    // product proved by its token only.
    Text PublisherKey() const;
    Text WebUrl() const;
    Text WebFileName() const;
    Text WebSize() const;
    bool WebNoLocalCopy() const;
    Text WebToken(bool decode) const;
    // The full setup's SHA-256 as 64 hex digits; empty when not pinned.
    Text WebSha256() const;

private:
    bool Flag(uint8_t bit) const { return (trailer.PackFlags & bit) != 0; }
};

// Both packages carry web tokens that decode, to the same value.
bool SameWebToken(const TGFileInfo& a, const TGFileInfo& b);
