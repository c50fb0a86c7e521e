// Address handling and the download's numbers.
#include <gtest/gtest.h>

#include "net/DownloadRules.h"
#include "util/Dates.h"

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

// The line pace steps the bar once per block begun, as block reads would.
TEST(DownloadPace, ProgressStepsAndPacedReads) {
    EXPECT_EQ(ProgressSteps(0, 0, 8192), 0);
    EXPECT_EQ(ProgressSteps(0, 1, 8192), 1);
    EXPECT_EQ(ProgressSteps(0, 65536, 8192), 8);
    EXPECT_EQ(ProgressSteps(65536, 100000, 8192), 5);  // 100000 bytes: 13 blocks in all
    EXPECT_EQ(ProgressSteps(100, 50, 8192), 0);
    EXPECT_EQ(ProgressSteps(0, 10, 0), 10);
    const struct {
        uint64_t rate;
        uint32_t read;
    } reads[] = {{1, 512}, {100000, 1500}, {1000000, 15000}, {12500000, kLineRead}, {UINT64_MAX, kLineRead}};
    for (const auto& r : reads) EXPECT_EQ(PacedReadSize(r.rate), r.read) << r.rate;
    const struct {
        uint64_t done;
        int64_t elapsed;
        uint64_t rate;
        int64_t wait;
    } waits[] = {
        {0, 0, 1000, 0},          {1000, 0, 1000, 1000},        {1000, 400, 1000, 600},
        {1000, 5000, 1000, 0},    {12500000, 900, 12500000, 100}, {1, 0, 0, 0},
        {UINT64_MAX, 0, 1, INT64_MAX},
    };
    for (const auto& w : waits) EXPECT_EQ(PacedWaitMs(w.done, w.elapsed, w.rate), w.wait) << w.done << "/" << w.rate;
    // The line pace asks a slow line for a slice's worth, a fast one for a
    // whole read.
    const struct {
        uint64_t bytes;
        double ms;
        uint32_t read;
    } line[] = {
        {0, 30, 0},          {0, 0, 0},           {1500, 15, 1500},         {100000, 1000, 1500},
        {3000, 30.5, 1475},  {65535, 15, 65535},  {65536, 15, kLineRead},   {8192, 0.01, kLineRead},
        {1, 0, kLineRead},   {1, -1, kLineRead},  {UINT64_MAX, 30, kLineRead},
    };
    for (const auto& l : line) EXPECT_EQ(LineReadBytes(l.bytes, l.ms), l.read) << l.bytes << " in " << l.ms;
    EXPECT_EQ(ResumePauseMs(1), 1000);
    EXPECT_EQ(ResumePauseMs(2), 2000);
    EXPECT_EQ(ResumePauseMs(kResumeTries), 4000);
}

TEST(DownloadResume, PartialNamesValidatorsAndHeaders) {
    EXPECT_TRUE(IsPartialFileOf("setup.exe", "setup.exe.1000"));
    EXPECT_TRUE(IsPartialFileOf("setup.exe", "SETUP.EXE.4294967295"));
    for (const char* other : {"setup.exe", "setup.exe.", "setup.exe.old", "setup.exe.12a", "setup.exe.12345678901",
                              "setup.ex.100", "xsetup.exe.1"})
        EXPECT_FALSE(IsPartialFileOf("setup.exe", other)) << other;
    EXPECT_EQ(ResumeValidator("Sun, 06 Nov 1994 08:49:37 GMT", "\"e1\""), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ResumeValidator("", "\"e1\""), "\"e1\"");
    EXPECT_EQ(ResumeValidator("", "W/\"e1\""), "");  // a weak tag may not resume
    EXPECT_EQ(ResumeValidator("a\r\nX-Evil: 1", ""), "");
    EXPECT_EQ(ResumeValidator(Text(kMaxHeaderValue + 1, 'a'), ""), "");
    EXPECT_EQ(RangeHeaders(50000, "\"e1\""), "Range: bytes=50000-\r\nIf-Range: \"e1\"\r\n");
    EXPECT_EQ(ConditionalHeaders("Sun, 06 Nov 1994 08:49:37 GMT", "\"e1\""),
              "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\nIf-None-Match: \"e1\"\r\n");
    EXPECT_EQ(ConditionalHeaders("", "bad\ntag"), "");
    EXPECT_EQ(ETagFromIni("e1"), "\"e1\"");
    EXPECT_EQ(ETagFromIni("\"e1\""), "\"e1\"");
    EXPECT_EQ(ETagFromIni("W/\"e1\""), "W/\"e1\"");
    EXPECT_EQ(ETagFromIni(""), "");
}

// A 206 must answer the range asked for, of the file announced before.
TEST(DownloadResume, ContentRangeIsCheckedAgainstTheRangeAsked) {
    const auto range = ParseContentRange("bytes 500-999/1000");
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, 500u);
    EXPECT_EQ(range->last, 999u);
    EXPECT_EQ(range->total, 1000u);
    for (const char* bad : {"", "bytes */1000", "bytes 500-999/*", "bytes 999-500/1000", "bytes 0-1000/1000",
                            "items 0-1/2", "bytes -1-5/10", "bytes 0-1/2/3", "bytes 1 -2/3", "bytes 0-99999999999999999999/1"})
        EXPECT_FALSE(ParseContentRange(bad).has_value()) << bad;
    const struct {
        const char* range;
        const char* length;  // nullptr: none sent
        uint64_t from, size;
        bool answers;
    } cases[] = {
        {"bytes 500-999/1000", "500", 500, 1000, true},
        {"bytes 500-999/1000", nullptr, 500, 1000, true},
        {"bytes 500-999/1000", "1000", 500, 1000, false},  // a length beyond the range
        {"bytes 0-999/1000", "1000", 500, 1000, false},    // not where the file broke
        {"bytes 500-998/1000", "499", 500, 1000, false},   // short of the end
        {"bytes 500-1099/1100", "600", 500, 1000, false},  // another size: another file
        {nullptr, "500", 500, 1000, false},
    };
    for (const auto& c : cases) {
        const std::optional<Text> contentRange = c.range ? std::optional<Text>(c.range) : std::nullopt;
        const std::optional<Text> contentLength = c.length ? std::optional<Text>(c.length) : std::nullopt;
        EXPECT_EQ(AnswersRange(contentRange, contentLength, c.from, c.size), c.answers)
            << (c.range ? c.range : "-") << " " << (c.length ? c.length : "-");
    }
    EXPECT_EQ(ProbedSize(Text("bytes 0-0/52428800")), std::optional<uint32_t>(52428800));
    EXPECT_FALSE(ProbedSize(Text("bytes 0-9/100")).has_value());
    EXPECT_FALSE(ProbedSize(Text("bytes 0-0/4294967295")).has_value());
    EXPECT_FALSE(ProbedSize(std::nullopt).has_value());
}

TEST(DownloadBusy, RetryAfterIsBoundedToADay) {
    // 13 December 2026 12:00:00 UTC as days since 30 December 1899.
    CivilTime noon;
    noon.year = 2026;
    noon.month = 12;
    noon.day = 13;
    noon.hour = 12;
    const double now = DateTimeFromCivil(noon);
    const struct {
        const char* value;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"120", 120},
        {" 0 ", 0},
        {"86401", kMostRetryAfterSeconds},
        {"99999999999999999999", std::nullopt},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 13 Dec 2026 12:10:00 GMT", 600},
        {"Sun, 13 Dec 2026 11:00:00 GMT", 0},      // already past
        {"Mon, 21 Dec 2026 12:00:00 GMT", kMostRetryAfterSeconds},
        {"Sun, 13 Dec 2026 12:10:00 UTC", std::nullopt},
        {"Sun, 13 Foo 2026 12:10:00 GMT", std::nullopt},
        {"Sunday, 13-Dec-26 12:10:00 GMT", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RetryAfterSeconds(c.value, now), c.seconds) << c.value;
    EXPECT_TRUE(IsBusyStatus("429"));
    EXPECT_TRUE(IsBusyStatus(" 503"));
    EXPECT_FALSE(IsBusyStatus("500"));
}

}  // namespace
