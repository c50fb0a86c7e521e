// Keys, signatures and digests as texts and DER.
#include "util/CryptoFormat.h"

#include <algorithm>
#include <cstring>

namespace crypto {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// SubjectPublicKeyInfo of prime256v1 up to the point's first byte.
constexpr uint8_t kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                   0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr uint8_t kUncompressed = 0x04;

// Maps one hex digit of either case to 0..15 and anything else to -1, which ParseHexInto treats as
// a failed parse.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <size_t N>
bool ParseHexInto(const Text& text, std::array<uint8_t, N>& out) {
    // Exactly two digits per byte are required, so a TDigest needs 64 characters, no more and no
    // fewer.
    if (text.size() != 2 * N) return false;
    for (size_t i = 0; i < N; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // The high digit comes first: "0aF3" gives the bytes 0x0a and 0xf3.
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

template <size_t N>
Text HexOf(const std::array<uint8_t, N>& bytes) {
    Text text;
    text.reserve(2 * N);
    for (uint8_t b : bytes) {
        // The upper four bits come before the lower four, always in lower case: 0xf3 becomes "f3".
        text += kHexDigits[b >> 4];
        text += kHexDigits[b & 15];
    }
    return text;
}

int Base64Value(char c) {
    const char* at = std::strchr(kBase64, c);
    // strchr also finds the string's terminating zero, so the c != 0 test keeps a NUL byte from
    // decoding as 64.
    return c != 0 && at != nullptr ? static_cast<int>(at - kBase64) : -1;
}

std::optional<std::string> DecodeBase64(const Text& text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char c : text) {
        // Whitespace is skipped anywhere, which lets the line breaks of a PEM body pass straight
        // through.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = Base64Value(c);
        // Once an '=' has been seen, any later alphabet character fails the decode, so padding may
        // only end the text.
        if (value < 0 || padding > 0) return std::nullopt;
        // Each character adds six bits, and four characters make 24 bits, which are emitted as
        // three bytes, high byte first.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // One leftover character holds only six bits, not a whole byte, so it fails; two or three
    // leftover characters must be followed by exactly 4 - count '=' signs, so "QQ" needs "==".
    if (count == 1 || padding > 2 || (count > 0 && static_cast<size_t>(4 - count) != padding)) return std::nullopt;
    // Two leftover characters carry 12 bits, giving one byte with the low 4 bits dropped; three
    // carry 18 bits, giving two bytes with the low 2 bits dropped.
    if (count == 2) out += static_cast<char>(bits >> 4);
    if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return out;
}

Text EncodeBase64(const std::string& bytes) {
    Text out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (n > 1) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (n > 2) bits |= static_cast<uint8_t>(bytes[i + 2]);
        // A group of n input bytes fills n + 1 characters, and '=' pads it to four, so a single
        // byte gives two letters and "==".
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// One DER INTEGER of an ECDSA signature at pos into 32 big-endian bytes.
bool ReadSignatureInteger(const std::string& der, size_t& pos, uint8_t (&out)[32]) {
    if (pos + 2 > der.size() || der[pos] != 0x02) return false;
    const size_t length = static_cast<uint8_t>(der[pos + 1]);
    pos += 2;
    // At most 33 content bytes are allowed: 32 digits behind a 0x00 that keeps a set top bit
    // positive.
    if (length == 0 || length > 33 || pos + length > der.size()) return false;
    const auto* value = reinterpret_cast<const uint8_t*>(der.data() + pos);
    if (value[0] & 0x80) return false;                                        // negative
    // A leading 0x00 is allowed only when the next byte has its top bit set; otherwise the
    // encoding is not the shortest.
    if (length > 1 && value[0] == 0 && !(value[1] & 0x80)) return false;      // not minimal
    size_t skip = value[0] == 0 ? 1 : 0;
    const size_t digits = length - skip;
    if (digits > 32 || digits == 0) return false;
    std::memset(out, 0, 32);
    // The value is right-aligned in out, big-endian, so a 31-byte value gets one leading zero
    // byte.
    std::memcpy(out + 32 - digits, value + skip, digits);
    pos += length;
    bool zero = true;
    for (uint8_t b : out) zero = zero && b == 0;
    // A value of zero is refused as well, so r and s lie in 1 .. 2^256 - 1.
    return !zero;
}

void AppendInteger(std::string& der, const uint8_t* value) {
    size_t skip = 0;
    while (skip < 31 && value[skip] == 0) ++skip;
    // With the top bit set, DER would read the value as negative, so a 0x00 byte goes in front; a
    // value that starts with 0x80 takes 33 content bytes.
    const bool pad = (value[skip] & 0x80) != 0;
    der += '\x02';
    der += static_cast<char>(32 - skip + (pad ? 1 : 0));
    if (pad) der += '\0';
    der.append(reinterpret_cast<const char*>(value + skip), 32 - skip);
}

}  // namespace

std::string SubjectPublicKeyInfo(const TPoint& key) {
    std::string der(reinterpret_cast<const char*>(kSpkiPrefix), sizeof kSpkiPrefix);
    der += static_cast<char>(kUncompressed);
    der.append(reinterpret_cast<const char*>(key.data()), key.size());
    return der;
}

std::optional<TPoint> ParsePublicKeyPem(const Text& pem) {
    const std::optional<std::string> der = PemBody(pem, "PUBLIC KEY");
    // Only the exact layout that SubjectPublicKeyInfo writes is accepted: the same length, the
    // same prefix and the uncompressed marker.
    if (!der || der->size() != sizeof kSpkiPrefix + 1 + 64 ||
        std::memcmp(der->data(), kSpkiPrefix, sizeof kSpkiPrefix) != 0 ||
        static_cast<uint8_t>((*der)[sizeof kSpkiPrefix]) != kUncompressed)
        return std::nullopt;
    TPoint key{};
    std::memcpy(key.data(), der->data() + sizeof kSpkiPrefix + 1, key.size());
    return key;
}

Text PublicKeyPem(const TPoint& key) { return PemText(SubjectPublicKeyInfo(key), "PUBLIC KEY"); }

std::optional<TRawSignature> RawSignatureFromDer(const std::string& der) {
    // Eight bytes is the smallest valid sequence: two header bytes, then two INTEGERs that each
    // have a tag, a length and one digit.
    if (der.size() < 8 || der[0] != 0x30) return std::nullopt;
    const size_t length = static_cast<uint8_t>(der[1]);
    // The declared length must cover exactly the rest of the input, so trailing bytes are refused.
    if (length >= 0x80 || length + 2 != der.size()) return std::nullopt;  // at most 70 bytes: short form
    size_t pos = 2;
    uint8_t r[32];
    uint8_t s[32];
    if (!ReadSignatureInteger(der, pos, r) || !ReadSignatureInteger(der, pos, s) || pos != der.size())
        return std::nullopt;
    TRawSignature raw{};
    std::memcpy(raw.data(), r, 32);
    std::memcpy(raw.data() + 32, s, 32);
    return raw;
}

std::string DerFromRawSignature(const TRawSignature& raw) {
    std::string body;
    AppendInteger(body, raw.data());
    AppendInteger(body, raw.data() + 32);
    // The body is at most 2 × (2 + 33) = 70 bytes, below 0x80, so a single length byte is enough.
    return std::string("\x30", 1) + static_cast<char>(body.size()) + body;
}

std::optional<TDigest> ParseDigestHex(const Text& text) {
    TDigest digest{};
    if (!ParseHexInto(text, digest)) return std::nullopt;
    return digest;
}

Text DigestHex(const TDigest& digest) { return HexOf(digest); }

Text HexDigits(const std::string& bytes) {
    Text text;
    for (char c : bytes) {
        text += kHexDigits[static_cast<uint8_t>(c) >> 4];
        text += kHexDigits[static_cast<uint8_t>(c) & 15];
    }
    return text;
}

std::optional<std::string> PemBody(const Text& pem, const Text& label) {
    const Text begin = "-----BEGIN " + label + "-----";
    const Text end = "-----END " + label + "-----";
    // The first BEGIN line is used, and END is searched for only after it.
    const size_t at = pem.find(begin);
    if (at == Text::npos) return std::nullopt;
    const size_t from = at + begin.size();
    const size_t to = pem.find(end, from);
    if (to == Text::npos) return std::nullopt;
    return DecodeBase64(pem.substr(from, to - from));
}

Text PemText(const std::string& der, const Text& label) {
    const Text body = EncodeBase64(der);
    Text text = "-----BEGIN " + label + "-----\n";
    // The body is cut into lines of 64 characters, and the last line may be shorter.
    for (size_t i = 0; i < body.size(); i += 64) text += body.substr(i, 64) + "\n";
    return text + "-----END " + label + "-----\n";
}

}  // namespace crypto
