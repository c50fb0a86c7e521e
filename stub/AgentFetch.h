// The agent's one way of fetching a file: the information file for each
// check, the update file and the inform file. Where from (a local or network
// folder first, the web second; a publication's folder only for an agent
// whose own address is a folder), the copy or the download (into a fetch
// folder of the agent's own for update and inform files), and the proof of
// origin through the one handle that then keeps the file.
#pragma once

#include <cstdint>
#include <optional>

#include "stub/StubGlob.h"
#include "util/Failure.h"
#include "util/Platform.h"
#include "util/Text.h"

// The files the agent fetches.
enum class AUFileKind { Info = 1, Update = 2, Inform = 3 };

// A fetched update or inform file: in the agent's fetch folder, held open
// with writers and deleters denied from its proof until the cycle has used
// it, so that what was proved is what is installed or shown.
struct TFetchedFile {
    Text path;
    platform::File file;
    Text informText;  // an inform file's whole text, as it was proved
};

// What a fetch brought. ok: the information file arrived and is no error
// page, or the server answered that the stored one is unchanged; an update
// or inform file proves to be the own product's. The failure is the
// download's (or the refusal of a folder), empty when the download went
// well, when nothing was tried, and when only the proof failed.
struct TFetchOutcome {
    bool ok = false;
    TFailure failure;
    bool unchanged = false;  // 304: the stored information file stands
    // A busy server's Retry-After (seconds, at most a day); the stored
    // information file then stays as it was.
    std::optional<int64_t> retryAfterSeconds;
};

// The agent's own folder for the update and inform files it fetches, inside
// its work folder: nothing a publication names reaches the product's folder
// before its proof. Empty while the work folder cannot be had.
Text FetchFolder(StubContext& ctx);

// Fetches the file (its file-name part) from the folder (the test-mode
// folder in test mode). The information file goes to InfoFilePath, also
// when nothing arrived, unless the server answered that the stored one is
// unchanged (asked with the validators it was taken with) or asked for a
// break. The user's check downloads at the line's speed, the background at
// the pace of BackgroundKBPerSecond. An update or inform file goes into the fetch folder
// and, when it proves to be the own product's (its token; an update also its
// signer when the agent is signed), is handed over in fetched, still open;
// one that does not is deleted and reported in a box, as is a server's
// refusal. A name that is no plain file name, or names one of the agent's
// own files, fetches nothing.
TFetchOutcome DownloadFileAU(StubContext& ctx, const Text& folder, const Text& name, AUFileKind kind,
                             TFetchedFile* fetched = nullptr);
// Whether the open file belongs to the own product; an inform file's text
// is kept in informText.
bool ProvesOrigin(StubContext& ctx, AUFileKind kind, const platform::File& file, const Text& path,
                  Text* informText = nullptr);
// Inform files beyond this size are refused: a message is a page, not a
// download.
constexpr uint64_t kMaxInformFile = 4u << 20;
// A copy of a proved inform file for the product beside the agent, unless
// a file of that name lies there that is one of the agent's own or not an
// inform file of the product; true when the copy was written.
bool KeepInformFile(StubContext& ctx, const TFetchedFile& inform);
