// A failure as a value: what failed as a numbered code, the system's error
// taken where the call failed, and the words a person reads. Codes are
// numbered explicitly, by the area they belong to, and a number is never
// used again for another failure: a trace or a report from the field stays
// readable however old the program that wrote it.
#pragma once

#include <cstdint>
#include <utility>

#include "util/Text.h"

enum class FailureCode : uint16_t {
    None = 0,

    // Starting a program.
    ProgramNotStarted = 101,

    // Downloads over HTTP.
    InternetUnavailable = 201,  // WinINet cannot be had
    UrlNotOpened = 202,
    FileNotOnServer = 203,      // the server announced 0 bytes
    ReadFailed = 204,
    DownloadAborted = 205,
    ServerRefused = 206,        // a status other than 2xx
    TooLargeForMemory = 207,
    BodyIncomplete = 208,       // fewer bytes than announced, into memory
    RangeNotAnswered = 209,     // a 206 that is not the range asked for
    BeyondAnnounced = 210,      // more bytes than the size announced
    ProxyCredentialsWanted = 211, // 407: the proxy asks for a user name and password

    // The agent's fetches.
    NotAPlainName = 301,        // a publication's name that is no plain file name
    FolderNotAllowed = 302,     // a folder named by a publication from the web
    FetchFolderMissing = 303,
    CopyFailed = 304,
    OriginNotProved = 305,      // token, signer or signature
    NothingFetched = 306,       // no source had the file
    PublicationNotSigned = 307, // a keyed product's information file without the publisher's signature
    PinMismatch = 308,          // a file whose size or SHA-256 is not the signed one

    // File primitives.
    FileNotOpened = 401,
    FileNotWritten = 402,
    FileNotRead = 403,
    FolderNotMade = 404,
};

struct TFailure {
    FailureCode code = FailureCode::None;
    uint32_t windowsError = 0;  // 0: no system error behind it
    Text detail;

    // Asked by name, never by a conversion: "if (!Write(...))" must not
    // read as "if it did not fail".
    bool failed() const { return code != FailureCode::None; }
    // "E<code>: detail", with " (system error <n>)" when there is one; empty
    // when nothing failed.
    Text Describe() const;
};

// A failure with the detail and the system's error.
inline TFailure Failure(FailureCode code, Text detail, uint32_t windowsError = 0) {
    return TFailure{code, windowsError, std::move(detail)};
}
