// The forms of keys, signatures and digests that need no cryptography: a
// P-256 public key as PEM and as DER, a signature as openssl writes it (DER)
// and as the platform checks it (r||s), a SHA-256 as hex digits, PEM armour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "util/Text.h"

namespace crypto {

using TDigest = std::array<uint8_t, 32>;
// A P-256 public key: the point's X and Y, 32 bytes each, big-endian.
using TPoint = std::array<uint8_t, 64>;
// An ECDSA P-256 signature: r and s, 32 bytes each, big-endian.
using TRawSignature = std::array<uint8_t, 64>;

// The DER SubjectPublicKeyInfo of the key (id-ecPublicKey, prime256v1,
// uncompressed point): the bytes openssl hashes for a key's fingerprint.
std::string SubjectPublicKeyInfo(const TPoint& key);
// A "PUBLIC KEY" PEM of a P-256 key, as openssl writes it; nullopt for
// anything else (another curve, a compressed point, damaged base64).
std::optional<TPoint> ParsePublicKeyPem(const Text& pem);
Text PublicKeyPem(const TPoint& key);

// Strict DER: SEQUENCE { INTEGER r, INTEGER s }, minimal lengths and
// integers, r and s in 1 .. 2^256 - 1, nothing behind; nullopt otherwise.
std::optional<TRawSignature> RawSignatureFromDer(const std::string& der);
std::string DerFromRawSignature(const TRawSignature& raw);

// 64 hex digits (either case) for a SHA-256; nullopt otherwise.
std::optional<TDigest> ParseDigestHex(const Text& text);
Text DigestHex(const TDigest& digest);  // lower case
// Lower-case hex digits of any bytes.
Text HexDigits(const std::string& bytes);

// PEM armour: the base64 body between "-----BEGIN <label>-----" and its END
// line; nullopt when the label is missing or the body is no base64.
std::optional<std::string> PemBody(const Text& pem, const Text& label);
Text PemText(const std::string& der, const Text& label);  // 64-character lines

}  // namespace crypto
