// A publisher for the tests: two fixed P-256 key pairs (made once with
// openssl) that sign texts through CNG, as stubpack or openssl would for a
// real publisher. The program itself never signs.
#pragma once

#include <string>

#include "util/CryptoFormat.h"
#include "util/Text.h"

namespace testing_support {

enum class TestKey { Publisher, Stranger };

crypto::TPoint PublicKeyOf(TestKey key);
// The DER signature (as openssl dgst -sha256 -sign writes it) of the text;
// empty when CNG could not sign.
std::string SignText(TestKey key, const std::string& text);

}  // namespace testing_support
