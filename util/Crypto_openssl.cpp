// SHA-256 and the P-256 check through OpenSSL's libcrypto, for the native
// tools.
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "util/Crypto.h"
#include "util/OpenSslOwners.h"

namespace crypto {

// State keeps the digest context and a latch. The latch is set when creating or starting the
// context fails, and again on the first failed step. Once it is set, Update and Final skip OpenSSL
// and report failure. It is declared after context, so it is initialised after context and can
// read it.
struct TSha256::State {
    TDigestContextOwner context{EVP_MD_CTX_new()};
    bool failed = context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1;
};

TSha256::TSha256() : state_(std::make_unique<State>()) {}
TSha256::~TSha256() = default;

bool TSha256::Update(const void* data, size_t size) {
    State& s = *state_;
    // A zero-size update makes no OpenSSL call. The result is whether every step so far has
    // succeeded.
    if (!s.failed && size > 0) s.failed = EVP_DigestUpdate(s.context.get(), data, size) != 1;
    return !s.failed;
}

std::optional<TDigest> TSha256::Final() {
    State& s = *state_;
    TDigest digest{};
    unsigned int length = 0;
    // Succeeds only when nothing failed before and OpenSSL wrote exactly as many bytes as TDigest
    // holds.
    const bool done = !s.failed && EVP_DigestFinal_ex(s.context.get(), digest.data(), &length) == 1 &&
                      length == digest.size();
    s.failed = true;  // once only
    if (!done) return std::nullopt;
    return digest;
}

// The raw key is wrapped as SubjectPublicKeyInfo DER and parsed. A missing context or a failed
// init gives Unavailable. The raw signature is turned into DER, the form EVP_PKEY_verify takes.
// Any result other than 1, including an error, is Invalid.
Verdict VerifyP256(const TPoint& key, const TDigest& digest, const TRawSignature& signature) {
    const std::string spki = SubjectPublicKeyInfo(key);
    const auto* p = reinterpret_cast<const unsigned char*>(spki.data());
    TKeyOwner pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
    if (pkey == nullptr) return Verdict::Invalid;  // not a point of the curve
    TKeyContextOwner context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    if (context == nullptr || EVP_PKEY_verify_init(context.get()) != 1) return Verdict::Unavailable;
    const std::string der = DerFromRawSignature(signature);
    const int result = EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                                       digest.data(), digest.size());
    return result == 1 ? Verdict::Valid : Verdict::Invalid;
}

}  // namespace crypto
