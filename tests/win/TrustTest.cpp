// Signatures of program files, on files signed by osslsigncode with two
// throw-away certificates (tests/e2e/signed_fixtures.sh, run by ctest first).
#include <gtest/gtest.h>

#include <cstdlib>

#include "util/Trust.h"

namespace {

// Without STUB_SIGNED_FIXTURES the path points into a folder that does not exist, so every fixture
// reads as missing and the first test's assertion says why.
Text Fixture(const char* name) {
    const char* folder = std::getenv("STUB_SIGNED_FIXTURES");
    return Text(folder ? folder : "STUB_SIGNED_FIXTURES-is-not-set") + "\\" + name;
}

// The checks read through an open file, as the agent does.
std::string Signer(const char* name) { return SignerCertificate(platform::File::OpenRead(Fixture(name))); }
// The check gets both the open file and its path, and both name the same fixture.
bool Valid(const char* name) { return SignatureValid(platform::File::OpenRead(Fixture(name)), Fixture(name)); }

TEST(TrustTest, SignerCertificateIsReadFromSignedFilesOnly) {
    const std::string a = Signer("agent.exe");
    // Stops the test here so that missing fixtures do not show up as a row of unrelated failures.
    ASSERT_FALSE(a.empty()) << "no signed fixtures: run through ctest";
    EXPECT_EQ(Signer("update.exe"), a);
    EXPECT_EQ(Signer("changed.exe"), a);  // altered, still carries the signature
    EXPECT_NE(Signer("other.exe"), a);
    EXPECT_TRUE(Signer("unsigned.exe").empty());
    EXPECT_TRUE(Signer("missing.exe").empty());
}

TEST(TrustTest, ASignatureHoldsOnlyForTheUnchangedFile) {
    EXPECT_TRUE(Valid("agent.exe"));
    EXPECT_TRUE(Valid("other.exe"));
    // changed.exe still yields its signer in the test above, yet fails here: reading the
    // certificate and verifying the file's contents are separate checks.
    EXPECT_FALSE(Valid("changed.exe"));
    EXPECT_FALSE(Valid("unsigned.exe"));
    EXPECT_FALSE(Valid("missing.exe"));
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
    // Each agent is given by path and each update as an open file plus its path; the streamed
    // names tell which pair failed.
    for (const auto& c : cases) {
        const Text update = Fixture(c.update);
        EXPECT_EQ(CheckUpdateSigner(Fixture(c.agent), platform::File::OpenRead(update), update), c.expected)
            << c.agent << " " << c.update;
    }
}

}  // namespace
