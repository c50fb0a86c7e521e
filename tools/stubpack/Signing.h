// The publisher's side of the cryptography, which only stubpack needs: a new
// P-256 key pair and an ECDSA signature by its private half. The platform
// does the work: OpenSSL's libcrypto natively (Signing_openssl.cpp), CNG in
// stubpack.exe (Signing_cng.cpp). Failures come back with why in error.
#pragma once

#include <optional>

#include "tools/stubpack/KeyFormat.h"
#include "util/CryptoFormat.h"
#include "util/Text.h"

namespace signing {

std::optional<TPrivateKey> GenerateKey(Text& error);
// The signature over the digest (SHA-256 of the signed bytes) as r||s.
std::optional<crypto::TRawSignature> SignDigest(const TPrivateKey& key, const crypto::TDigest& digest, Text& error);

}  // namespace signing
