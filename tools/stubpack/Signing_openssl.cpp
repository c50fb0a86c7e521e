// Key generation and signing through OpenSSL's libcrypto, for the native
// stubpack. A key reaches libcrypto as the PKCS#8 DER that keygen writes.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "tools/stubpack/Signing.h"
#include "util/OpenSslOwners.h"

namespace signing {
namespace {

using crypto::TKeyContextOwner;
using crypto::TKeyOwner;

// The private scalar is cleared as it is freed.
struct FreeNumber {
    // BN_clear_free zeroes the number before freeing it, so d does not linger in freed memory.
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};

// d and the uncompressed point of a generated key.
std::optional<TPrivateKey> KeyParts(const EVP_PKEY* pkey) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return std::nullopt;
    // Owns the BIGNUM from here, so every return below frees and clears it.
    const std::unique_ptr<BIGNUM, FreeNumber> scalar(raw);
    unsigned char point[65];
    size_t length = 0;
    TPrivateKey key;
    // BN_bn2binpad left-pads d to 32 bytes and fails on a larger number. The public key must come
    // back as 65 bytes, 0x04 followed by X and Y.
    if (BN_bn2binpad(scalar.get(), key.scalar.data(), static_cast<int>(key.scalar.size())) != 32 ||
        EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
        length != sizeof point || point[0] != 0x04)
        return std::nullopt;
    // The 0x04 prefix is dropped, leaving X||Y, the 64-byte point form of TPrivateKey.
    std::copy(point + 1, point + sizeof point, key.point.begin());
    return key;
}

}  // namespace

std::optional<TPrivateKey> GenerateKey(Text& error) {
    // A null result from EVP_PKEY_Q_keygen leaves key empty and sets the same error as a failed
    // KeyParts.
    const TKeyOwner pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    std::optional<TPrivateKey> key = pkey ? KeyParts(pkey.get()) : std::nullopt;
    if (!key) error = "libcrypto could not make a P-256 key";
    return key;
}

std::optional<crypto::TRawSignature> SignDigest(const TPrivateKey& key, const crypto::TDigest& digest, Text& error) {
    const std::string der = PrivateKeyInfo(key);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // The key is rebuilt from PKCS#8 DER for each signature. d2i_AutoPrivateKey advances p, which
    // is why a separate pointer is used.
    const TKeyOwner pkey(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
    const TKeyContextOwner context(pkey ? EVP_PKEY_CTX_new(pkey.get(), nullptr) : nullptr);
    // A DER ECDSA P-256 signature is at most 72 bytes, so 80 always suffices. length goes in as
    // the buffer size and comes back as the signature's length.
    unsigned char signature[80];
    size_t length = sizeof signature;
    // EVP_PKEY_sign signs the given digest as is, without hashing it again, and produces DER.
    const bool signed_ = context && EVP_PKEY_sign_init(context.get()) == 1 &&
                         EVP_PKEY_sign(context.get(), signature, &length, digest.data(), digest.size()) == 1;
    // DER is turned into r||s to match SignDigest's contract. A signature that fails this
    // conversion counts as a failed signing.
    std::optional<crypto::TRawSignature> raw =
        signed_ ? crypto::RawSignatureFromDer(std::string(reinterpret_cast<char*>(signature), length)) : std::nullopt;
    if (!raw) error = "libcrypto could not sign with the key";
    return raw;
}

}  // namespace signing
