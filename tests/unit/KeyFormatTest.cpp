// The publisher's private key files and the key's fingerprint, against
// figures openssl made: one P-256 key as "openssl genpkey" writes it
// (PKCS#8) and as "openssl pkey -traditional" writes it (SEC1), its public
// key, and the SHA-256 of its DER SubjectPublicKeyInfo.
#include <gtest/gtest.h>

#include "tools/stubpack/Fingerprint.h"
#include "tools/stubpack/KeyFormat.h"

namespace {

const char kPkcs8Pem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghPcY31HNnORxA/tl\n"
    "MbJI7AuUG1JQQtRoZ1Cria6oM7+hRANCAAT5B/1px7mwGPMcJ+iSeerRr/fjIp5v\n"
    "0iGhv5DMpPYtVPj6zEj8J0UWBSx1R5Lxkedvfjnq3guGbt4KhqdDjLJy\n"
    "-----END PRIVATE KEY-----\n";
const char kSec1Pem[] =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIIT3GN9RzZzkcQP7ZTGySOwLlBtSUELUaGdQq4muqDO/oAoGCCqGSM49\n"
    "AwEHoUQDQgAE+Qf9ace5sBjzHCfoknnq0a/34yKeb9Ihob+QzKT2LVT4+sxI/CdF\n"
    "FgUsdUeS8ZHnb3456t4Lhm7eCoanQ4yycg==\n"
    "-----END EC PRIVATE KEY-----\n";
const char kPublicPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE+Qf9ace5sBjzHCfoknnq0a/34yKe\n"
    "b9Ihob+QzKT2LVT4+sxI/CdFFgUsdUeS8ZHnb3456t4Lhm7eCoanQ4yycg==\n"
    "-----END PUBLIC KEY-----\n";
const char kScalarHex[] = "84f718df51cd9ce47103fb6531b248ec0b941b525042d4686750ab89aea833bf";
const char kFingerprint[] = "818ed86c82ccb60e4bd93aaf434bcac285233917a419889d905f1240feb6de62";

TEST(KeyFormat, ReadsOpensslKeysAndWritesTheirPkcs8) {
    const auto pkcs8 = signing::ParsePrivateKeyPem(kPkcs8Pem);
    const auto sec1 = signing::ParsePrivateKeyPem(kSec1Pem);
    const auto point = crypto::ParsePublicKeyPem(kPublicPem);
    ASSERT_TRUE(pkcs8 && sec1 && point);
    EXPECT_EQ(crypto::DigestHex(crypto::TDigest(pkcs8->scalar)), kScalarHex);
    EXPECT_EQ(pkcs8->point, *point);
    EXPECT_EQ(sec1->scalar, pkcs8->scalar);
    EXPECT_EQ(sec1->point, pkcs8->point);
    // The form keygen writes is openssl's own, byte for byte.
    EXPECT_EQ(signing::PrivateKeyPem(*sec1), kPkcs8Pem);
}

TEST(KeyFormat, RefusesWhatIsNoP256KeyWithItsPublicHalf) {
    const signing::TPrivateKey key = *signing::ParsePrivateKeyPem(kPkcs8Pem);
    const std::string der = signing::PrivateKeyInfo(key);
    const auto pem = [](const std::string& bytes) { return crypto::PemText(bytes, "PRIVATE KEY"); };
    std::string zero = der;
    zero.replace(36, 32, std::string(32, '\0'));  // d
    std::string version = der;
    version[5] = 1;
    // 0x81 0x01: the version's length in the long form where the short one serves.
    std::string longForm = der.substr(0, 3) + "\x02\x81\x01" + der.substr(5);
    longForm[2] = static_cast<char>(der[2] + 1);
    const struct {
        const char* what;
        Text pem;
    } refused[] = {
        {"empty", ""},
        {"public key", kPublicPem},
        // openssl ec -no_public, as SEC1 and as PKCS#8.
        {"SEC1 without the public key",
         "-----BEGIN EC PRIVATE KEY-----\nMDECAQEEIIT3GN9RzZzkcQP7ZTGySOwLlBtSUELUaGdQq4muqDO/oAoGCCqGSM49\nAwEH\n"
         "-----END EC PRIVATE KEY-----\n"},
        {"PKCS#8 without the public key",
         "-----BEGIN PRIVATE KEY-----\nMEECAQAwEwYHKoZIzj0CAQYIKoZIzj0DAQcEJzAlAgEBBCCE9xjfUc2c5HED+2Ux\n"
         "skjsC5QbUlBC1GhnUKuJrqgzvw==\n-----END PRIVATE KEY-----\n"},
        {"P-384",
         "-----BEGIN PRIVATE KEY-----\nMIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDD4/LwkHmEI+SawtsWC\n"
         "hvT2s+Xq6Qexg+wDIr629VFNgd5D2VNkoDAbiJ5w6rgugAehZANiAARdx0JheNM9\n"
         "7sb2QQ9DAMlgEUNTWFDlayjLYLJafIDTR9O7rHkNq3sKg7gOtYhZHvvVyis5NL/w\n"
         "i2n/dqo2pZaMrcP5A3YCfpNxmR9lJC+a/0thUHy7JQYLVuSL4jQluqw=\n-----END PRIVATE KEY-----\n"},
        {"encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIHsMFcGCSqGSIb3DQEFDTBKMCkG\n"
                      "-----END ENCRYPTED PRIVATE KEY-----\n"},
        {"d of zero", pem(zero)},
        {"PKCS#8 version 1", pem(version)},
        {"trailing byte", pem(der + '\0')},
        {"cut", pem(der.substr(0, der.size() - 1))},
        {"long length form", pem(longForm)},
    };
    for (const auto& c : refused) EXPECT_FALSE(signing::ParsePrivateKeyPem(c.pem).has_value()) << c.what;
}

TEST(KeyFormat, FingerprintIsTheSha256OfTheDerPublicKey) {
    EXPECT_EQ(signing::Fingerprint(*crypto::ParsePublicKeyPem(kPublicPem)), kFingerprint);
}

}  // namespace
