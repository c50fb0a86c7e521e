// SHA-256 and the check of an ECDSA P-256 signature, as the platform does
// them: CNG (bcrypt.dll from the system folder) in the Windows programs,
// OpenSSL's libcrypto in the native tools. No cryptography of our own: the
// program only hands bytes to the platform and reads its verdict. Where the
// platform's functions are missing, a hash is nullopt and a check
// Unavailable, which every caller treats as a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/BlockCopy.h"
#include "util/CryptoFormat.h"
#include "util/Platform.h"

namespace crypto {

enum class Verdict { Valid, Invalid, Unavailable };

// An incremental SHA-256.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    // False once the platform has failed (or is missing); later calls do nothing.
    bool Update(const void* data, size_t size);
    // The digest of everything given; nullopt after a failure. Once only.
    std::optional<TDigest> Final();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::optional<TDigest> Sha256(std::string_view bytes);
// The SHA-256 of the file's first n bytes, read through the handle in blocks
// with the pump after each.
std::optional<TDigest> Sha256OfFile(const platform::File& file, uint64_t n, TBlockPump pump);

// Whether the signature over the digest was made by the key's private half.
Verdict VerifyP256(const TPoint& key, const TDigest& digest, const TRawSignature& signature);

}  // namespace crypto
