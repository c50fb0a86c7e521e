// The publisher's private key as files hold it, which needs no cryptography:
// PKCS#8 "PRIVATE KEY" PEM (as openssl genpkey writes it and as keygen
// writes it) and SEC1 "EC PRIVATE KEY" PEM (as openssl ecparam -genkey
// writes it), both of P-256 and carrying the public point. Only stubpack
// reads and writes private keys; the stub never sees one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "util/CryptoFormat.h"
#include "util/Text.h"

namespace signing {

// The private scalar d, 32 bytes big-endian.
using TScalar = std::array<uint8_t, 32>;

struct TPrivateKey {
    TScalar scalar{};
    crypto::TPoint point{};  // the public half, X and Y
};

// DER PrivateKeyInfo (PKCS#8 v1): version 0, id-ecPublicKey with
// prime256v1, and the SEC1 ECPrivateKey (version 1, d, the public point).
std::string PrivateKeyInfo(const TPrivateKey& key);
Text PrivateKeyPem(const TPrivateKey& key);
// A P-256 key from a PKCS#8 or a SEC1 PEM; nullopt for another curve or
// kind of key, a key without its public point, d of zero or of another
// length, or DER that is not strict.
std::optional<TPrivateKey> ParsePrivateKeyPem(const Text& pem);

}  // namespace signing
