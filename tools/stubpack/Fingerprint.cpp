// The key's fingerprint through the platform's SHA-256.
#include "tools/stubpack/Fingerprint.h"

#include "util/Crypto.h"

namespace signing {

Text Fingerprint(const crypto::TPoint& key) {
    const std::optional<crypto::TDigest> digest = crypto::Sha256(crypto::SubjectPublicKeyInfo(key));
    return digest ? crypto::DigestHex(*digest) : Text();
}

}  // namespace signing
