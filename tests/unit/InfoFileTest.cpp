// The information file as publish fills it and as verify reads it: keys
// found the way the agent's INI reader finds them, pins set and removed
// without touching the author's other bytes.
#include <gtest/gtest.h>

#include "tools/stubpack/InfoFile.h"

namespace {

using agentkey::NameOfUpdateFile;
using agentkey::SizeOfUpdateFile;

crypto::TDigest DigestOf(uint8_t fill) {
    crypto::TDigest digest{};
    digest.fill(fill);
    return digest;
}

TEST(InfoFile, ReadsAKeyAsTheAgentDoes) {
    const struct {
        const char* ini;
        const char* value;
    } cases[] = {
        {"[NewSetup]\nNameOfUpdateFile=a.exe\n", "a.exe"},
        {"[newsetup]\r\n  nameofupdatefile = \"b.exe\" \r\n", "b.exe"},           // case, blanks, quotes
        {"[NewSetup]\nNameOfUpdateFile=first\nNameOfUpdateFile=second\n", "first"},  // the first line
        {"[NewSetup]\n[NewSetup]\nNameOfUpdateFile=later\n", ""},                   // the first section only
        {"[Other]\nNameOfUpdateFile=x\n[NewSetup]\n", ""},
        {"[NewSetup]\n;NameOfUpdateFile=x\nNameOfUpdateFile\n", ""},               // a comment; no "="
        {"NameOfUpdateFile=x\n", ""},                                               // before any section
    };
    for (const auto& c : cases) EXPECT_EQ(infofile::RawValue(c.ini, NameOfUpdateFile), c.value) << c.ini;
}

TEST(InfoFile, SetValueReplacesEveryLineAndKeepsTheRest) {
    const struct {
        const char* ini;
        const char* set;
    } cases[] = {
        // Added at the end of the section, before the blank line and the next section.
        {"[NewSetup]\nVersionNew=2\n\n[General]\nX=1\n",
         "[NewSetup]\nVersionNew=2\nSizeOfUpdateFile=7\n\n[General]\nX=1\n"},
        // Old values go wherever they stood; CRLF stays CRLF.
        {"; mine\r\n[NewSetup]\r\nSizeOfUpdateFile=1\r\nA=b\r\n[newsetup]\r\n sizeofupdatefile = 2\r\n",
         "; mine\r\n[NewSetup]\r\nA=b\r\nSizeOfUpdateFile=7\r\n[newsetup]\r\n"},
        // No such section: one at the end; a last line without its end gets one.
        {"[General]\nAutoInform=0", "[General]\nAutoInform=0\n[NewSetup]\nSizeOfUpdateFile=7\n"},
        {"", "[NewSetup]\r\nSizeOfUpdateFile=7\r\n"},
    };
    for (const auto& c : cases) {
        const Text set = infofile::SetValue(c.ini, SizeOfUpdateFile, "7");
        EXPECT_EQ(set, c.set) << c.ini;
        EXPECT_EQ(infofile::RawValue(set, SizeOfUpdateFile), "7") << c.ini;
    }
}

TEST(InfoFile, PinsAreFilledForPublishedFilesAndRemovedForOthers) {
    const Text ini =
        "[NewSetup]\nNameOfUpdateFile=Product-2.exe\nSHA256OfUpdateFile=stale\n"
        "[AutoInform]\nNameOfInformFile=news.txt\nSizeOfInformFile=5\nSHA256OfInformFile=stale\n";
    const Text pinned = infofile::WithPins(ini, infofile::TPin{1234, DigestOf(0xAB)}, std::nullopt);
    EXPECT_EQ(pinned,
              "[NewSetup]\nNameOfUpdateFile=Product-2.exe\nSizeOfUpdateFile=1234\nSHA256OfUpdateFile=" +
                  crypto::DigestHex(DigestOf(0xAB)) +
                  "\n[AutoInform]\nNameOfInformFile=news.txt\n");
    const infofile::TPublishedFile update = infofile::UpdateFile(pinned);
    EXPECT_EQ(update.name, "Product-2.exe");
    EXPECT_EQ(update.size, 1234);
    EXPECT_EQ(update.sha256, DigestOf(0xAB));
    const infofile::TPublishedFile inform = infofile::InformFile(pinned);
    EXPECT_EQ(inform.name, "news.txt");
    EXPECT_FALSE(inform.size.has_value());
    EXPECT_FALSE(inform.sha256.has_value());
    // A pin that is no digest reads as none, with its text kept for the report.
    const infofile::TPublishedFile stale = infofile::UpdateFile(ini);
    EXPECT_FALSE(stale.sha256.has_value());
    EXPECT_EQ(stale.sha256Text, "stale");
}

}  // namespace
