// Address handling and the download's numbers.
#include <gtest/gtest.h>

#include "net/DownloadRules.h"

namespace {

TEST(OpenableUrl, SchemeKeptOrHttpAddedAndUnusableAddressesRefused) {
    const struct {
        const char* url;
        const char* opened;  // nullptr: refused
    } cases[] = {
        {"www.example.com/dl/setup.exe", "http://www.example.com/dl/setup.exe"},
        {"http://127.0.0.1:8080/setup.exe", "http://127.0.0.1:8080/setup.exe"},
        {"HTTP://host/setup.exe", "HTTP://host/setup.exe"},
        {"https://host/setup.exe", "https://host/setup.exe"},          // not "http://https://..."
        {"host/go?to=http://other/x", "http://host/go?to=http://other/x"},
        {"  host/a.exe  ", "http://host/a.exe"},
        {"http://host/My Setup.exe", "http://host/My%20Setup.exe"},
        {"http://user@host:81/a", "http://user@host:81/a"},
        {"http://[::1]:8080/a", "http://[::1]:8080/a"},
        {"http:///setup.exe", nullptr},                                 // no host
        {"http://:8080/setup.exe", nullptr},
        {"/setup.exe", nullptr},
        {"", nullptr},
        {"http://my host/setup.exe", nullptr},                          // blank in the host
        {"http://host/a\r\nX-Injected: 1", nullptr},                    // control characters
        {"ftp://host/setup.exe", nullptr},                              // only the web is spoken
        {"file://C:/Windows/setup.exe", nullptr},
        {"gopher://host/1", nullptr},
    };
    for (const auto& c : cases) {
        const auto opened = OpenableUrl(c.url);
        if (c.opened == nullptr) {
            EXPECT_FALSE(opened.has_value()) << c.url << " -> " << opened.value_or("");
        } else {
            EXPECT_EQ(opened.value_or("(refused)"), c.opened) << c.url;
        }
    }
}

TEST(RedirectTarget, LocationsOfEveryForm) {
    const struct {
        const char* from;
        const char* location;
        const char* to;  // nullptr: not followed
    } cases[] = {
        {"http://h/a/b.exe", "https://x/y.exe", "https://x/y.exe"},
        {"https://h/a/b.exe", "//mirror/y.exe", "https://mirror/y.exe"},
        {"http://h:81/a/b.exe", "/dl/y.exe", "http://h:81/dl/y.exe"},
        {"http://h/a/b.exe?q=/x", "c.exe", "http://h/a/c.exe"},
        {"http://h", "c.exe", "http://h/c.exe"},
        {"http://h/a/b.exe", "my file.exe", "http://h/a/my%20file.exe"},
        {"http://h/a/b.exe", "", nullptr},
        {"http://h/a/b.exe", "http:///nohost", nullptr},
        {"no-scheme/a", "b", nullptr},
        {"http://h/a/b.exe", "ftp://h/y.exe", nullptr},                 // other schemes are not followed
        {"http://h/a/b.exe", "file:///C:/Windows/win.ini", nullptr},
        {"https://h/a/b.exe", "http://h/y.exe", nullptr},               // never down from https
        {"https://h/a/b.exe", "HTTPS://mirror/y.exe", "HTTPS://mirror/y.exe"},
    };
    for (const auto& c : cases) {
        const auto to = RedirectTarget(c.from, c.location);
        EXPECT_EQ(to.value_or("(none)"), c.to == nullptr ? "(none)" : c.to) << c.from << " + " << c.location;
    }
    for (const char* code : {"301", "302", " 303", "307", "308"}) EXPECT_TRUE(IsRedirectStatus(code)) << code;
    for (const char* code : {"200", "304", "404", "", "30"}) EXPECT_FALSE(IsRedirectStatus(code)) << code;
    for (const char* code : {"200", "206", " 204 "}) EXPECT_TRUE(IsSuccessStatus(code)) << code;
    for (const char* code : {"304", "404", "500", "", "2000", "2x0"}) EXPECT_FALSE(IsSuccessStatus(code)) << code;
}

TEST(DownloadNames, FileNamePartialNameAndWebPaths) {
    EXPECT_EQ(UrlFileName("http://h/dl/full.exe"), "full.exe");
    EXPECT_EQ(UrlFileName("http://h/a\\b.exe"), "b.exe");
    EXPECT_EQ(PartialFileName("C:\\Temp\\setup.exe", 1000, 0), "C:\\Temp\\setup.exe.1000");
    EXPECT_EQ(PartialFileName("t.exe", kUnknownSize, 2), "t.exe.1");  // the sum wraps in 32 bits
    EXPECT_EQ(WebAddress("http://h/dl", "full.exe"), "http://h/dl/full.exe");
    EXPECT_EQ(LocalCopyPath("C:\\dl", "full.exe"), "C:\\dl\\full.exe");
    EXPECT_EQ(LocalCopyPath("C:\\dl\\", "full.exe"), "C:\\dl\\full.exe");
    EXPECT_EQ(DownloadTarget("C:\\Temp\\", "full.exe"), "C:\\Temp\\full.exe");
}

TEST(DownloadNumbers, AnnouncedSizeBlockAndProgress) {
    const struct {
        std::optional<Text> header;
        uint32_t size;
    } sizes[] = {
        {std::nullopt, kUnknownSize}, {Text("1000"), 1000},          {Text(" 50 "), 50},
        {Text("0"), 0},               {Text("abc"), kUnknownSize},   {Text("-5"), kUnknownSize},
        {Text("4294967294"), 4294967294u}, {Text("4294967295"), kUnknownSize},
        {Text("99999999999999999999999"), kUnknownSize},
    };
    for (const auto& c : sizes) EXPECT_EQ(AnnouncedSize(c.header), c.size) << c.header.value_or("(none)");

    const struct {
        uint32_t size, block;
        int max;
    } blocks[] = {{50, 5, 11}, {5, 1, 6}, {0, 1, 1}, {81920, 8192, 11}, {1000000, 8192, 124},
                  {kUnknownSize, 8192, 524289}};
    for (const auto& c : blocks) {
        EXPECT_EQ(DownloadBlockSize(c.size), c.block) << c.size;
        EXPECT_EQ(ProgressMax(c.size, c.block), c.max) << c.size;
    }
    EXPECT_EQ(ProgressPosition(0, 5), 1);
    EXPECT_EQ(ProgressPosition(12, 5), 3);
    EXPECT_EQ(ProgressPosition(13, 5), 4);
}

}  // namespace
