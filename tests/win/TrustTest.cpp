// Signatures of program files, on files signed by osslsigncode with two
// throw-away certificates (tests/e2e/signed_fixtures.sh, run by ctest first).
#include <gtest/gtest.h>

#include <cstdlib>

#include "util/Trust.h"

namespace {

Text Fixture(const char* name) {
    const char* folder = std::getenv("STUB_SIGNED_FIXTURES");
    return Text(folder ? folder : "STUB_SIGNED_FIXTURES-is-not-set") + "\\" + name;
}

TEST(TrustTest, SignerCertificateIsReadFromSignedFilesOnly) {
    const std::string a = SignerCertificate(Fixture("agent.exe"));
    ASSERT_FALSE(a.empty()) << "no signed fixtures: run through ctest";
    EXPECT_EQ(SignerCertificate(Fixture("update.exe")), a);
    EXPECT_EQ(SignerCertificate(Fixture("changed.exe")), a);  // altered, still carries the signature
    EXPECT_NE(SignerCertificate(Fixture("other.exe")), a);
    EXPECT_TRUE(SignerCertificate(Fixture("unsigned.exe")).empty());
    EXPECT_TRUE(SignerCertificate(Fixture("missing.exe")).empty());
}

TEST(TrustTest, ASignatureHoldsOnlyForTheUnchangedFile) {
    EXPECT_TRUE(SignatureValid(Fixture("agent.exe")));
    EXPECT_TRUE(SignatureValid(Fixture("other.exe")));
    EXPECT_FALSE(SignatureValid(Fixture("changed.exe")));
    EXPECT_FALSE(SignatureValid(Fixture("unsigned.exe")));
    EXPECT_FALSE(SignatureValid(Fixture("missing.exe")));
}

TEST(TrustTest, ASignedAgentTakesOnlyUpdatesOfItsOwnSigner) {
    const struct {
        const char* agent;
        const char* update;
        TSignerCheck expected;
    } cases[] = {
        {"agent.exe", "update.exe", TSignerCheck::kSameSigner},
        {"agent.exe", "other.exe", TSignerCheck::kRefused},
        {"agent.exe", "unsigned.exe", TSignerCheck::kRefused},
        {"agent.exe", "changed.exe", TSignerCheck::kRefused},
        {"agent.exe", "missing.exe", TSignerCheck::kRefused},
        {"unsigned.exe", "other.exe", TSignerCheck::kAgentUnsigned},
        {"unsigned.exe", "unsigned.exe", TSignerCheck::kAgentUnsigned},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckUpdateSigner(Fixture(c.agent), Fixture(c.update)), c.expected) << c.agent << " " << c.update;
    }
}

}  // namespace
