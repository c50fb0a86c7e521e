// A product's publications and the publisher's key. A publication is the
// information file, its detached signature (the file's name + ".sig",
// beside it at the same source) and the files it names with their sizes
// and SHA-256s. The signature is ECDSA over P-256 with SHA-256 of the exact
// bytes of the information file, DER-encoded, as
//     openssl dgst -sha256 -sign publisher.key -out product.info.sig product.info
// writes it. The product record of every setup and agent of a keyed product
// carries the public key (field 5); a product without one is proved by its
// token only.
#pragma once

#include <cstdint>

#include "util/CryptoFormat.h"
#include "util/Text.h"

namespace publication {

// The suffix of the detached signature's file name.
constexpr char kSignatureSuffix[] = ".sig";
// Signature files beyond this size are refused unread (a DER signature of
// P-256 takes at most 72 bytes).
constexpr uint64_t kMaxSignatureFile = 1024;

// The product record's key field: empty (no key: token only), a key, or a
// text that is neither (a keyed product whose key is damaged: fail closed).
struct TKeyField {
    enum class State { Absent, Key, Malformed };
    State state = State::Absent;
    crypto::TPoint key{};
};
// "P256:" followed by the 128 hex digits of X and Y.
Text KeyFieldText(const crypto::TPoint& key);
TKeyField ParseKeyField(const Text& field);

}  // namespace publication
