// PKCS#8 and SEC1 private keys of P-256 in DER: a strict reader of the few
// elements they hold, and the writer of the one form keygen writes.
#include "tools/stubpack/KeyFormat.h"

#include <algorithm>
#include <cstring>

namespace signing {
namespace {

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kParameters = 0xA0;  // [0] of ECPrivateKey
constexpr uint8_t kPublicKey = 0xA1;   // [1] of ECPrivateKey

const std::string kEcPublicKeyId("\x2a\x86\x48\xce\x3d\x02\x01", 7);       // 1.2.840.10045.2.1
const std::string kPrime256v1Id("\x2a\x86\x48\xce\x3d\x03\x01\x07", 8);    // 1.2.840.10045.3.1.7
const std::string kUncompressedPoint("\x00\x04", 2);  // no unused bits, then the point's form

// Reads DER elements one after the other. Lengths must be minimal and lie
// within the bytes given; a mismatch leaves the reader failed for good.
class TDerReader {
public:
    explicit TDerReader(std::string der) : der_(std::move(der)) {}

    bool Peek(uint8_t tag) const { return ok_ && pos_ < der_.size() && static_cast<uint8_t>(der_[pos_]) == tag; }
    bool AtEnd() const { return ok_ && pos_ == der_.size(); }

    // The content of the next element, which must carry tag.
    std::optional<std::string> Next(uint8_t tag) {
        size_t length = 0;
        ok_ = ok_ && Peek(tag) && ReadLength(length) && length <= der_.size() - pos_;
        if (!ok_) return std::nullopt;
        std::string content = der_.substr(pos_, length);
        pos_ += length;
        return content;
    }

private:
    // The length after the tag at pos_: short form, or one or two bytes.
    bool ReadLength(size_t& length) {
        if (der_.size() - pos_ < 2) return false;
        const auto first = static_cast<uint8_t>(der_[pos_ + 1]);
        pos_ += 2;
        if (first < 0x80) {
            length = first;
            return true;
        }
        const size_t bytes = first & 0x7F;
        if (bytes == 0 || bytes > 2 || der_.size() - pos_ < bytes) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<uint8_t>(der_[pos_ + i]);
        pos_ += bytes;
        return length >= (bytes == 1 ? 0x80u : 0x100u);  // minimal
    }

    std::string der_;
    size_t pos_ = 0;
    bool ok_ = true;
};

std::string Element(uint8_t tag, const std::string& content) {
    std::string der(1, static_cast<char>(tag));
    const size_t n = content.size();
    if (n >= 0x100) der += {'\x82', static_cast<char>(n >> 8)};
    if (n >= 0x80 && n < 0x100) der += '\x81';
    der += static_cast<char>(n & 0xFF);
    return der + content;
}

bool IsElement(const std::optional<std::string>& content, const std::string& wanted) {
    return content && *content == wanted;
}

// The curve named inside [0] or inside an AlgorithmIdentifier: prime256v1.
bool NamesPrime256v1(TDerReader& reader) {
    return IsElement(reader.Next(kObjectId), kPrime256v1Id) && reader.AtEnd();
}

// SEC1 ECPrivateKey: version 1, d (32 bytes, not zero), the curve ([0],
// required where nothing else names it), the public point ([1]).
std::optional<TPrivateKey> ParseEcPrivateKey(const std::string& der, bool curveRequired) {
    TDerReader outer(der);
    const std::optional<std::string> body = outer.Next(kSequence);
    if (!body || !outer.AtEnd()) return std::nullopt;
    TDerReader reader(*body);
    if (!IsElement(reader.Next(kInteger), "\x01")) return std::nullopt;
    const std::optional<std::string> scalar = reader.Next(kOctetString);
    if (!scalar || scalar->size() != 32 || scalar->find_first_not_of('\0') == std::string::npos) return std::nullopt;
    if (reader.Peek(kParameters)) {
        TDerReader curve(reader.Next(kParameters).value_or(""));
        if (!NamesPrime256v1(curve)) return std::nullopt;
    } else if (curveRequired) {
        return std::nullopt;
    }
    const std::optional<std::string> publicKey = reader.Next(kPublicKey);
    if (!publicKey || !reader.AtEnd()) return std::nullopt;
    TDerReader pointReader(*publicKey);
    const std::optional<std::string> point = pointReader.Next(kBitString);
    if (!point || !pointReader.AtEnd() || point->size() != 2 + 64 || point->compare(0, 2, kUncompressedPoint) != 0)
        return std::nullopt;
    TPrivateKey key;
    std::memcpy(key.scalar.data(), scalar->data(), key.scalar.size());
    std::memcpy(key.point.data(), point->data() + 2, key.point.size());
    return key;
}

// PKCS#8 PrivateKeyInfo: version 0, id-ecPublicKey of prime256v1, the
// ECPrivateKey in an OCTET STRING; no attributes.
std::optional<TPrivateKey> ParsePrivateKeyInfo(const std::string& der) {
    TDerReader outer(der);
    const std::optional<std::string> body = outer.Next(kSequence);
    if (!body || !outer.AtEnd()) return std::nullopt;
    TDerReader reader(*body);
    if (!IsElement(reader.Next(kInteger), std::string(1, '\0'))) return std::nullopt;
    TDerReader algorithm(reader.Next(kSequence).value_or(""));
    if (!IsElement(algorithm.Next(kObjectId), kEcPublicKeyId) || !NamesPrime256v1(algorithm)) return std::nullopt;
    const std::optional<std::string> inner = reader.Next(kOctetString);
    if (!inner || !reader.AtEnd()) return std::nullopt;
    return ParseEcPrivateKey(*inner, false);
}

std::string EcPrivateKey(const TPrivateKey& key) {
    const std::string scalar(key.scalar.begin(), key.scalar.end());
    const std::string point(key.point.begin(), key.point.end());
    return Element(kSequence, Element(kInteger, "\x01") + Element(kOctetString, scalar) +
                                  Element(kPublicKey, Element(kBitString, kUncompressedPoint + point)));
}

}  // namespace

std::string PrivateKeyInfo(const TPrivateKey& key) {
    const std::string algorithm =
        Element(kSequence, Element(kObjectId, kEcPublicKeyId) + Element(kObjectId, kPrime256v1Id));
    return Element(kSequence, Element(kInteger, std::string(1, '\0')) + algorithm +
                                  Element(kOctetString, EcPrivateKey(key)));
}

Text PrivateKeyPem(const TPrivateKey& key) {
    return crypto::PemText(PrivateKeyInfo(key), "PRIVATE KEY");
}

std::optional<TPrivateKey> ParsePrivateKeyPem(const Text& pem) {
    if (const std::optional<std::string> der = crypto::PemBody(pem, "PRIVATE KEY")) return ParsePrivateKeyInfo(*der);
    if (const std::optional<std::string> der = crypto::PemBody(pem, "EC PRIVATE KEY"))
        return ParseEcPrivateKey(*der, true);
    return std::nullopt;
}

}  // namespace signing
