// The publisher's key as the product record carries it.
#include "package/Publication.h"

#include <algorithm>

namespace publication {
namespace {

constexpr char kKeyPrefix[] = "P256:";

}  // namespace

Text KeyFieldText(const crypto::TPoint& key) {
    return kKeyPrefix + crypto::HexDigits(std::string(key.begin(), key.end()));
}

TKeyField ParseKeyField(const Text& field) {
    TKeyField parsed;
    if (field.empty()) return parsed;
    parsed.state = TKeyField::State::Malformed;
    const size_t prefix = sizeof kKeyPrefix - 1;
    const Text digits = field.compare(0, prefix, kKeyPrefix) == 0 ? field.substr(prefix) : Text();
    // Two digests' worth of hex digits: X and Y.
    const auto x = crypto::ParseDigestHex(digits.substr(0, 64));
    const auto y = digits.size() == 128 ? crypto::ParseDigestHex(digits.substr(64)) : std::nullopt;
    if (x && y) {
        std::copy(x->begin(), x->end(), parsed.key.begin());
        std::copy(y->begin(), y->end(), parsed.key.begin() + 32);
        parsed.state = TKeyField::State::Key;
    }
    return parsed;
}

}  // namespace publication
