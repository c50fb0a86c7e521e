// The keyed product's proofs: signature and pins.
#include "stub/AgentPublication.h"

#include "stub/AgentKeys.h"
#include "util/Crypto.h"
#include "util/Numbers.h"
#include "util/Utils.h"

namespace {

// The signature check and the pin check fail with different codes, so a caller can tell a refused
// information file from a refused fetched file.
TFailure NotSigned(const Text& why) { return Failure(FailureCode::PublicationNotSigned, why); }
TFailure NotPinned(const Text& why) { return Failure(FailureCode::PinMismatch, why); }

TPins PinsOf(const StubContext& ctx, const TAgentKey& size, const TAgentKey& sha256) {
    TPins pins;
    pins.size = ReadAgentInt(ctx, size);
    // sha256 stays empty when the text does not parse as a digest, and ProvePins refuses such
    // pins.
    pins.sha256 = crypto::ParseDigestHex(ReadAgentText(ctx, sha256));
    return pins;
}

}  // namespace

publication::TKeyField PublisherKeyOf(const StubContext& ctx) {
    return publication::ParseKeyField(ctx.package.PublisherKey());
}

TFailure ProveInformationFile(const StubContext& ctx, std::string_view content,
                              const std::optional<std::string>& signature) {
    // The key is checked before the signature, so a damaged key refuses even a valid signature;
    // every step returns at its first failure.
    const publication::TKeyField key = PublisherKeyOf(ctx);
    if (key.state != publication::TKeyField::State::Key) return NotSigned("the publisher's key is damaged");
    if (!signature) return NotSigned("no signature beside the information file");
    const std::optional<crypto::TRawSignature> raw = crypto::RawSignatureFromDer(*signature);
    if (!raw) return NotSigned("the signature file holds no signature");
    const std::optional<crypto::TDigest> digest = crypto::Sha256(content);
    if (!digest) return NotSigned("the system cannot hash (CNG is missing)");
    // Only Valid yields the empty TFailure that means success. Unavailable leaves the switch and
    // reaches the refusal below it.
    switch (crypto::VerifyP256(key.key, *digest, *raw)) {
        case crypto::Verdict::Valid: return TFailure();
        case crypto::Verdict::Invalid: return NotSigned("the signature is not the publisher's over this file");
        case crypto::Verdict::Unavailable: break;
    }
    return NotSigned("the system cannot check signatures (CNG is missing)");
}

TPins UpdatePins(const StubContext& ctx) {
    return PinsOf(ctx, agentkey::SizeOfUpdateFile, agentkey::SHA256OfUpdateFile);
}

TPins InformPins(const StubContext& ctx) {
    return PinsOf(ctx, agentkey::SizeOfInformFile, agentkey::SHA256OfInformFile);
}

TFailure ProvePins(const TPins& pins, const platform::File& file) {
    // Pins with a negative size or no digest refuse before the file is touched. A size of 0 with a
    // digest is still checked.
    if (pins.size < 0 || !pins.sha256) return NotPinned("the signed information file names no size and SHA-256");
    uint64_t size = 0;
    if (!file.valid() || !file.Size(size)) return NotPinned("the file cannot be read");
    // The cheap size comparison comes first, so a wrong size refuses without hashing the whole
    // file.
    if (size != static_cast<uint64_t>(pins.size))
        return NotPinned("its size " + IntText(static_cast<int64_t>(size)) + " is not the signed " +
                         IntText(pins.size));
    // The callback runs PumpMessages(0) while the file is hashed, so the window keeps working
    // during long reads.
    const std::optional<crypto::TDigest> digest = crypto::Sha256OfFile(file, size, [] { PumpMessages(0); });
    if (!digest) return NotPinned("the system cannot hash (CNG is missing) or the file cannot be read");
    if (*digest != *pins.sha256) return NotPinned("its SHA-256 is not the signed one");
    return TFailure();
}
