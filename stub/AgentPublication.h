// The proof of a keyed product's publications. A product whose setups and
// agent carry the publisher's key (the product record's field 5) takes an
// information file only with a valid signature by that key beside it, and
// an update or inform file only when its size and SHA-256 are the ones the
// signed information file names. Everything fails closed: a damaged key,
// a missing signature or pin, or a platform without the functions to check
// them refuses. A product without a key is proved by its token, as before.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "package/Publication.h"
#include "stub/StubGlob.h"
#include "util/Failure.h"
#include "util/Platform.h"
#include "util/Text.h"

// The key of the own package.
publication::TKeyField PublisherKeyOf(const StubContext& ctx);
inline bool IsKeyedProduct(const StubContext& ctx) {
    return PublisherKeyOf(ctx).state != publication::TKeyField::State::Absent;
}

// Whether the information file's bytes carry the publisher's signature (DER,
// as fetched beside it; nullopt when none could be had); the failure says
// why not.
TFailure ProveInformationFile(const StubContext& ctx, std::string_view content,
                              const std::optional<std::string>& signature);

// The pins the stored (signed) information file names for a fetched file.
struct TPins {
    int64_t size = -1;
    std::optional<crypto::TDigest> sha256;
};
TPins UpdatePins(const StubContext& ctx);
TPins InformPins(const StubContext& ctx);
// Whether the open file has the pinned size and SHA-256 (read through the
// handle, the window served between blocks).
TFailure ProvePins(const TPins& pins, const platform::File& file);
