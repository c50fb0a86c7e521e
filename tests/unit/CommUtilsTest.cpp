// The download's status text with its rate, driven by a test clock, and the
// error-page test on texts and files.
#include <gtest/gtest.h>

#include <cstdio>

#include "net/CommUtils.h"

namespace {

uint32_t g_now = 0;
uint32_t TestClock() { return g_now; }

TEST(ProgressText, UnitsAndSeparatorsBySize) {
    const struct {
        uint64_t total, done;
        const char* text;
    } cases[] = {
        {50000, 12000, "12000/50000 Bytes"},
        {102400, 102400, "102400/102400 Bytes"},  // exactly 100 KiB: still bytes
        {150000, 150000, "146.5/146.5 KB"},
        {2048000, 1536000, "1,500.0/2,000.0 KB"},
        {10485760, 10485760, "10,240.0/10,240.0 KB"},  // exactly 10 MiB: still KB
        {20971520, 5242880, "5.0/20.0 MB"},
        {12945678900, 0, "0.0/12,346.0 MB"},
    };
    for (const auto& c : cases) {
        g_now = 1000;
        TBytesRate rate(c.total > kShowKBAbove, c.total > kShowMBAbove, TestClock);
        EXPECT_EQ(rate.ProgressText(c.total, c.done, 8192), c.text) << c.total;
    }
}

// Blocks a tenth of a second apart, 8192 bytes each: 4 x 8192 bytes over 0.4 s.
TEST(ProgressText, RateFromTheFifthBlockAtMostTwiceASecond) {
    g_now = 5000;
    TBytesRate rate(false, true, TestClock);
    std::vector<Text> texts;
    for (int block = 1; block <= 12; ++block) {
        texts.push_back(rate.ProgressText(20971520, 8192u * block, 8192));
        g_now += 100;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i].find("KB/Sec"), Text::npos) << i;
    EXPECT_EQ(texts[4], "0.0/20.0 MB   -   80.00 KB/Sec");
    // The same rate text until more than 500 ms have passed: blocks 5..10.
    for (int i = 5; i < 10; ++i) EXPECT_EQ(texts[i].substr(texts[i].find("   -   ")), "   -   80.00 KB/Sec") << i;
    EXPECT_NE(rate.LastRateTick, 5400u);  // recomputed at block 11 (t = 6000)
    EXPECT_EQ(rate.LastRateTick, 6000u);
}

TEST(ProgressText, ChangedRateShowsOnlyAfterHalfASecond) {
    g_now = 100;
    TBytesRate rate(true, false, TestClock);
    for (int i = 0; i < 5; ++i) {
        rate.UpdateRate(1024);
        g_now += 1000;
    }
    EXPECT_EQ(rate.RateText, "1.00");
    rate.UpdateRate(1024 * 100);  // 1000 ms after: recomputed
    EXPECT_EQ(rate.RateText, "25.75");
    g_now += 200;
    rate.UpdateRate(1024 * 100);  // 200 ms after: unchanged
    EXPECT_EQ(rate.RateText, "25.75");
    rate.Clear();
    EXPECT_EQ(rate.RateText, "");
    EXPECT_EQ(rate.LastRateTick, 0u);
}

TEST(IsErrorPage, TitleWith404OrAnHtmlDocument) {
    const struct {
        Text content;
        bool page;
    } cases[] = {
        {"<html><head><title>Not here</title></head>", true},                 // test B, any case
        {"<HTML>\r\n<HEAD>\r\n<TITLE>x</TITLE>", true},
        {"<title>404 Not Found</title>", true},                               // test A
        {"<TITLE lang=en>Error 404</TITLE>", true},
        {"<title>Moved</title> 404", false},                                  // 404 after the title
        {"<head><html><title>x</title>", false},                              // tags out of order
        {"MZ\x90\0\3\0\0\0<title>", false},                                   // a program's bytes
        {Text(1000, ' ') + "<title>404</title>", false},                      // beyond the first 1000 bytes
        {Text(990, ' ') + "<title>404</title>", false},                       // closing tag cut off
        {Text(975, ' ') + "<title>404</title>", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsErrorPageText(c.content), c.page) << c.content;
}

TEST(IsErrorPage, ReadsTheFileWhenThePathNamesOne) {
    const Text path = ::testing::TempDir() + "errorpage.html";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<html><head><title>404 Not Found</title></head>", f);
    std::fclose(f);
    EXPECT_TRUE(IsErrorPage(path, "MZ"));
    EXPECT_FALSE(IsErrorPage(path + ".missing", "MZ"));           // no file: the content
    EXPECT_TRUE(IsErrorPage(path + ".missing", "<title>404</title>"));
    EXPECT_EQ(ErrorPageMessage(path, "", "http://h/s.exe", "Bad Secret Token!"),
              "<B>404 File Not Found...</B><P><P>URL:  http://h/s.exe.<P><P>"
              "Please make sure the file is available and access is allowed to this file.");
    EXPECT_EQ(ErrorPageMessage("", "MZ", "http://h/s.exe", "Bad Secret Token!"), "Bad Secret Token!");
    EXPECT_EQ(ErrorPageMessage("", "MZ", "http://h/s.exe", ""), "");
    std::remove(path.c_str());
}

}  // namespace
