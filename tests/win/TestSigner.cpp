// The tests' publisher: CNG signs with a fixed private key.
#include "tests/win/TestSigner.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <memory>

#include "util/Crypto.h"

namespace testing_support {
namespace {

// Each field is a hex text that Part turns into 32 bytes: x and y are the public point's
// coordinates and d the private value, in the order the ECC private blob in SignText lays them
// out.
struct TKeyMaterial {
    const char* x;
    const char* y;
    const char* d;
};

// Indexed by the TestKey enumerator's value, so the entries must stay in the enum's order:
// Publisher first, Stranger second.
constexpr TKeyMaterial kKeys[] = {
    {"6959df943cadb1f9249a51cded0b90bd135945efea4f89ee8d79ac563e48eaa8",
     "1254e6e9c4b7a2dbf1c722493bf78da040ff19963ce84edb72fa8c317816f938",
     "1e57b2e75921941c2788979e6c8286d377c97f0510e6a4049a95fde2c3019f43"},
    {"557944c66aade0b045a105f286c1feb08cc92fd6d1df28f7ee413b659c0fc06b",
     "ea34c710327122d776a0231e8711a130b2a15116ad24b720917f4831cb64db60",
     "6200a5a957abb4f43677ceb1ebb7e41f554b2d4ac188610f1dde794163eb1f03"},
};

// Deleters for unique_ptr, so that the provider and the imported key are released on every return
// path of SignText, including the early ones.
struct CloseAlgorithm {
    void operator()(void* handle) const { BCryptCloseAlgorithmProvider(handle, 0); }
};
struct DestroyKey {
    void operator()(void* handle) const { BCryptDestroyKey(handle); }
};

// A hex text that does not parse gives a zero-filled digest instead of an error, so callers never
// see a failure here.
crypto::TDigest Part(const char* hex) { return crypto::ParseDigestHex(hex).value_or(crypto::TDigest{}); }

}  // namespace

// The 64-byte point is x followed by y, 32 bytes each, with no format prefix byte in front.
crypto::TPoint PublicKeyOf(TestKey key) {
    const TKeyMaterial& material = kKeys[static_cast<int>(key)];
    crypto::TPoint point{};
    const crypto::TDigest x = Part(material.x);
    const crypto::TDigest y = Part(material.y);
    std::memcpy(point.data(), x.data(), 32);
    std::memcpy(point.data() + 32, y.data(), 32);
    return point;
}

std::string SignText(TestKey key, const std::string& text) {
    const TKeyMaterial& material = kKeys[static_cast<int>(key)];
    const std::optional<crypto::TDigest> digest = crypto::Sha256(text);
    if (!digest) return std::string();
    // The blob is the header followed by x, y and d, 32 bytes each, hence the 96 bytes after the
    // header.
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 96];
    const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
    std::memcpy(blob, &header, sizeof header);
    const crypto::TDigest parts[] = {Part(material.x), Part(material.y), Part(material.d)};
    for (int i = 0; i < 3; ++i) std::memcpy(blob + sizeof header + 32 * i, parts[i].data(), 32);
    BCRYPT_ALG_HANDLE opened = nullptr;
    // Any non-zero status from CNG is a failure and gives the empty signature the header promises.
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return std::string();
    const std::unique_ptr<void, CloseAlgorithm> algorithm(opened);
    BCRYPT_KEY_HANDLE imported = nullptr;
    if (BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, &imported, blob, sizeof blob, 0) != 0)
        return std::string();
    const std::unique_ptr<void, DestroyKey> signer(imported);
    crypto::TRawSignature raw{};
    ULONG written = 0;
    // A copy, because BCryptSignHash takes the hash through a non-const pointer.
    crypto::TDigest hash = *digest;
    // CNG writes the raw signature as r then s, 32 bytes each; any count other than 64 is treated
    // as a failure.
    const bool signedIt =
        BCryptSignHash(signer.get(), nullptr, hash.data(), 32, raw.data(), 64, &written, 0) == 0 && written == 64;
    return signedIt ? crypto::DerFromRawSignature(raw) : std::string();
}

}  // namespace testing_support
