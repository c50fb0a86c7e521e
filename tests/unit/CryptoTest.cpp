// Keys, signatures and digests: their text and DER forms, and the
// platform's SHA-256 and P-256 check on fixed vectors made with openssl
// (the same vectors natively through libcrypto and under Wine through CNG).
#include <gtest/gtest.h>

#include "package/Publication.h"
#include "util/Crypto.h"
#include "util/CryptoFormat.h"

namespace {

using crypto::TDigest;
using crypto::TPoint;
using crypto::TRawSignature;

// openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256; the
// public half by openssl pkey -pubout; the signature of "abc" by
// openssl dgst -sha256 -sign.
constexpr char kPublicPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEaVnflDytsfkkmlHN7QuQvRNZRe/q\n"
    "T4nujXmsVj5I6qgSVObpxLei2/HHIkk7942gQP8ZljzoTtty+owxeBb5OA==\n"
    "-----END PUBLIC KEY-----\n";
constexpr char kOtherPublicPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEVXlExmqt4LBFoQXyhsH+sIzJL9bR\n"
    "3yj37kE7ZZwPwGvqNMcQMnEi13agIx6HEaEwsqFRFq0ktyCRf0gxy2TbYA==\n"
    "-----END PUBLIC KEY-----\n";
constexpr char kSignatureHex[] =
    "30450220493f70e06f966888adedf91b9881941b2140e137ef0f2e27232fa3b3271379cc0221008a444d716ea3721e794079b9c85c49"
    "fcd2d34d25a26b4e1a8678c8e61a0e628b";
// openssl pkey -pubin -outform DER | openssl dgst -sha256
constexpr char kPublicKeyFingerprint[] = "4c5972666641e610382c0017fdc1e7e2e8e357e0a9d027d4d61030719a13ebac";
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string Bytes(const Text& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TPoint Key(const char* pem) {
    const auto key = crypto::ParsePublicKeyPem(pem);
    EXPECT_TRUE(key.has_value());
    return key.value_or(TPoint{});
}

TEST(CryptoFormat, PublicKeyPemRoundTripsAndAnswersItsFingerprint) {
    const TPoint key = Key(kPublicPem);
    EXPECT_EQ(crypto::PublicKeyPem(key), kPublicPem);
    const auto fingerprint = crypto::Sha256(crypto::SubjectPublicKeyInfo(key));
    ASSERT_TRUE(fingerprint.has_value());
    EXPECT_EQ(crypto::DigestHex(*fingerprint), kPublicKeyFingerprint);
}

TEST(CryptoFormat, OtherKeysAndDamagedPemAreRefused) {
    const Text body = Text(kPublicPem);
    const struct {
        const char* what;
        Text pem;
    } cases[] = {
        {"empty", ""},
        {"private key label", "-----BEGIN PRIVATE KEY-----\nMFkw\n-----END PRIVATE KEY-----\n"},
        {"no end line", body.substr(0, body.find("-----END"))},
        {"bad base64", "-----BEGIN PUBLIC KEY-----\nMFkw*EwY\n-----END PUBLIC KEY-----\n"},
        {"short", "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n-----END PUBLIC KEY-----\n"},
        // secp384r1's identifier in place of prime256v1's.
        {"another curve", crypto::PemText(Bytes("3059301306072a8648ce3d020106052b81040022034200") + "\x04" +
                                              std::string(64, 'x'), "PUBLIC KEY")},
        // A compressed point (02) instead of an uncompressed one (04).
        {"compressed", crypto::PemText(crypto::SubjectPublicKeyInfo(TPoint{}).replace(26, 1, "\x02"), "PUBLIC KEY")},
    };
    for (const auto& c : cases) EXPECT_FALSE(crypto::ParsePublicKeyPem(c.pem).has_value()) << c.what;
}

TEST(CryptoFormat, DerSignaturesConvertStrictly) {
    const std::string der = Bytes(kSignatureHex);
    const auto raw = crypto::RawSignatureFromDer(der);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(crypto::DerFromRawSignature(*raw), der);
    // Short integers (leading zero bytes of r and s) are padded to 32 bytes.
    TRawSignature small{};
    small[31] = 1;
    small[63] = 0x80;
    EXPECT_EQ(crypto::DerFromRawSignature(small), Bytes("3007020101020200" "80"));
    EXPECT_EQ(crypto::RawSignatureFromDer(Bytes("3007020101020200" "80")), small);

    const struct {
        const char* what;
        std::string der;
    } refused[] = {
        {"empty", ""},
        {"trailing byte", der + '\0'},
        {"cut", der.substr(0, der.size() - 1)},
        {"wrong outer length", Bytes("3008020101020200" "80")},
        {"not a sequence", Bytes("3107020101020200" "80")},
        {"negative r", Bytes("30060201810201" "01")},
        {"zero r", Bytes("30060201000201" "01")},
        {"padded r", Bytes("3007020200010201" "01")},
        {"r of 33 digits", Bytes("302602210101010101010101010101010101010101010101010101010101010101010101020101")},
        {"long-form length", Bytes("30810702010102020080")},
        {"three integers", Bytes("3009020101020101020101")},
    };
    for (const auto& c : refused) EXPECT_FALSE(crypto::RawSignatureFromDer(c.der).has_value()) << c.what;
}

TEST(CryptoFormat, DigestHexAndKeyField) {
    const auto digest = crypto::ParseDigestHex(kAbcDigest);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(crypto::DigestHex(*digest), kAbcDigest);
    Text upper = kAbcDigest;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(crypto::ParseDigestHex(upper), digest);
    for (const Text& bad : {Text(), Text(kAbcDigest).substr(1), Text(kAbcDigest) + "0", "g" + Text(kAbcDigest).substr(1)})
        EXPECT_FALSE(crypto::ParseDigestHex(bad).has_value()) << bad;

    using publication::TKeyField;
    const TPoint key = Key(kPublicPem);
    const Text field = publication::KeyFieldText(key);
    EXPECT_EQ(field.substr(0, 5), "P256:");
    EXPECT_EQ(field.size(), 5u + 128u);
    const TKeyField parsed = publication::ParseKeyField(field);
    EXPECT_EQ(parsed.state, TKeyField::State::Key);
    EXPECT_EQ(parsed.key, key);
    EXPECT_EQ(publication::ParseKeyField("").state, TKeyField::State::Absent);
    for (const Text& damaged : {field.substr(0, field.size() - 1), "P384:" + field.substr(5), field + "0",
                                Text("P256:"), Text("x")})
        EXPECT_EQ(publication::ParseKeyField(damaged).state, TKeyField::State::Malformed) << damaged;
}

TEST(PlatformCrypto, Sha256OfKnownTexts) {
    EXPECT_EQ(crypto::DigestHex(crypto::Sha256("abc").value_or(TDigest{})), kAbcDigest);
    EXPECT_EQ(crypto::DigestHex(crypto::Sha256("").value_or(TDigest{})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // In pieces, as a file is hashed block by block.
    crypto::TSha256 hash;
    EXPECT_TRUE(hash.Update("a", 1));
    EXPECT_TRUE(hash.Update("bc", 2));
    EXPECT_EQ(crypto::DigestHex(hash.Final().value_or(TDigest{})), kAbcDigest);
    EXPECT_FALSE(hash.Final().has_value());  // once only
}

TEST(PlatformCrypto, VerifiesOpensslSignaturesAndRefusesEveryChange) {
    const TPoint key = Key(kPublicPem);
    const TRawSignature signature = crypto::RawSignatureFromDer(Bytes(kSignatureHex)).value();
    const TDigest abc = crypto::Sha256("abc").value();
    EXPECT_EQ(crypto::VerifyP256(key, abc, signature), crypto::Verdict::Valid);

    TRawSignature flipped = signature;
    flipped[40] ^= 1;
    TPoint offCurve = key;
    offCurve[63] ^= 1;
    const struct {
        const char* what;
        TPoint key;
        TDigest digest;
        TRawSignature signature;
    } refused[] = {
        {"another message", key, crypto::Sha256("abd").value(), signature},
        {"a flipped bit of s", key, abc, flipped},
        {"another key", Key(kOtherPublicPem), abc, signature},
        {"a point off the curve", offCurve, abc, signature},
        {"an empty signature", key, abc, TRawSignature{}},
    };
    for (const auto& c : refused)
        EXPECT_EQ(crypto::VerifyP256(c.key, c.digest, c.signature), crypto::Verdict::Invalid) << c.what;
}

}  // namespace
