// The publisher key's fingerprint as stubpack shows it: the SHA-256 of the
// key's DER SubjectPublicKeyInfo in lower-case hex, the figure that
//     openssl pkey -pubin -in publisher.pub -outform DER | openssl dgst -sha256
// prints, so that an author can match a setup's key to a key file.
#pragma once

#include "util/CryptoFormat.h"
#include "util/Text.h"

namespace signing {

// Empty when the platform cannot hash.
Text Fingerprint(const crypto::TPoint& key);

}  // namespace signing
