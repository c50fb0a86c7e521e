// The HTTP client against real servers on 127.0.0.1: nginx for sound
// downloads and its own 404 page, the scripted server for every misbehaviour
// (tests/e2e/net_client.sh starts both and hands their ports in).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "net/CommUtils.h"
#include "net/DownloadRules.h"
#include "net/InetHTTP.h"
#include "tests/win/TestHelper.h"
#include "util/Dates.h"
#include "util/Files.h"
#include "util/Numbers.h"
#include "util/Utils.h"

namespace {

using testing_support::FileExists;
using testing_support::ScratchFolder;

constexpr uint64_t kDataSize = 100000;  // data.bin, as the script writes it

Text Server(const char* variable) {
    const char* port = std::getenv(variable);
    return port == nullptr ? Text() : "http://127.0.0.1:" + Text(port);
}
Text Nginx() { return Server("STUB_TEST_NGINX_PORT"); }
Text Scripted() { return Server("STUB_TEST_SCRIPTED_PORT"); }
Text ServedPath() { return ReplaceChar(std::getenv("STUB_TEST_WWW"), '/', '\\') + "\\data.bin"; }
Text ServedData() { return ReadFilePart(ServedPath(), 0, 0); }

// The server's date of data.bin (its last write, UTC) as a DOS date-time,
// as a download names its partial file.
uint32_t ServedDosDate() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    SYSTEMTIME utc{};
    if (!GetFileAttributesExA(ServedPath().c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToSystemTime(&data.ftLastWriteTime, &utc))
        return 0;
    return DosDateTimeFromCivil(CivilFromSystemTime(utc));
}

// Resume pauses of seconds are no part of what the tests look at.
void QuickWait(DWORD, int64_t) { DispatchMessages(); }

// The files of the folder whose names start with the prefix.
std::vector<Text> FilesLike(const Text& folder, const Text& prefix) {
    std::vector<Text> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\" + prefix + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const Text name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

class InetHTTP : public ::testing::Test {
protected:
    void SetUp() override {
        if (Nginx().empty() || Scripted().empty()) GTEST_SKIP() << "run through tests/e2e/net_client.sh";
    }
    TDownloadResult Download(const Text& url, const Text& target, TProgBar* progress = nullptr,
                             const TDownloadOptions& options = {}) {
        return HTTP_DownloadFile_Incremental(internet_, nullptr, url, target, progress, options);
    }
    TWaits waits_;
    TInternet internet_{waits_};
    ScratchFolder folder_{"inet"};
    Text target_ = folder_ / "setup.exe";
};

// Counts the progress object's notifications; optionally sets the abort
// flag at the given Advance.
struct ProgressLog {
    int starts = 0, advances = 0, captions = 0;
    int startPosition = 0, startMax = 0;
    int abortAt = 0;
    TInternet* internet = nullptr;  // whose abort flag abortAt sets
    Text lastText;
    std::vector<Text> texts;
    int steps = 0;  // the bar's steps of every Advance (a plain one is one)

    void Attach(TProgBar& bar) {
        bar.OnEvent = [this](TProgBar&, int kind, int position, int max, const Text& text) {
            if (kind == 1) {
                ++starts;
                startPosition = position;
                startMax = max;
            } else if (kind == 2) {
                texts.push_back(text);
                steps += position > 1 ? position : 1;
                if (++advances == abortAt) internet->SetAbort(true);
            } else if (kind == 5) {
                ++captions;
                lastText = text;
            }
        };
    }
};

TEST_F(InetHTTP, SoundDownloadBecomesTheTargetWithProgressAndEarlierPartialsGone) {
    WriteTextToFile(target_ + ".old", "old", 0, false);
    WriteTextToFile(target_ + ".1000", "partial", 0, false);
    TProgBar bar(nullptr);
    ProgressLog log;
    log.Attach(bar);
    const TDownloadResult result = Download(Nginx() + "/data.bin", target_, &bar);
    EXPECT_EQ(result.failure.detail, "");
    EXPECT_EQ(ReadFilePart(target_, 0, 0), ServedData());
    EXPECT_EQ(FilesLike(folder_.path(), "setup.exe"), std::vector<Text>{"setup.exe"});  // no partial left
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.startPosition, 1);
    EXPECT_EQ(log.startMax, 14);  // 100000 / 8192 rounded up, + 1
    EXPECT_EQ(log.captions, 1);
    EXPECT_EQ(log.lastText, "data.bin");
    EXPECT_EQ(log.advances, 13);
    EXPECT_EQ(log.texts.back().substr(0, 19), "100000/100000 Bytes");
}

TEST_F(InetHTTP, ARedirectIsFollowed) {
    const TDownloadResult result = Download(Scripted() + "/moved/data.bin", target_);
    EXPECT_EQ(result.failure.detail, "");
    EXPECT_EQ(ReadFilePart(target_, 0, 0), ServedData());
    EXPECT_EQ(HTTP_GetFileSize(internet_, Scripted() + "/moved/data.bin"), static_cast<int32_t>(kDataSize));
}

// An address that names its scheme keeps it: "https://" is not opened as
// "http://https://...". The server's authority is trusted for this run.
TEST_F(InetHTTP, HttpsDownloadKeepsItsScheme) {
    const char* port = std::getenv("STUB_TEST_TLS_PORT");
    ASSERT_NE(port, nullptr);
    const Text url = "https://localhost:" + Text(port) + "/data.bin";
    const TDownloadResult result = Download(url, target_);
    EXPECT_EQ(result.failure.detail, "");
    EXPECT_EQ(ReadFilePart(target_, 0, 0), ServedData());
}

// Also an address without a scheme: "http://" goes in front.
TEST_F(InetHTTP, WithoutATargetTheBytesArriveInMemory) {
    const TDownloadResult result = Download("127.0.0.1:" + Text(std::getenv("STUB_TEST_NGINX_PORT")) + "/data.bin", "");
    EXPECT_EQ(result.failure.detail, "");
    EXPECT_EQ(result.data, ServedData());
    EXPECT_TRUE(FilesLike(folder_.path(), "").empty());
}

// What each misbehaviour leaves: the error text (a prefix), whether the
// partial file stays (with how many bytes), never a target (not even one of
// an earlier download), never a hang.
TEST_F(InetHTTP, ServerMisbehaviourLeavesNoTargetOnlyThePartialFile) {
    waits_.wait = QuickWait;
    const struct {
        Text path;
        Text error;        // expected prefix of the error ("" must be empty)
        bool partial;      // a partial file target.* stays
        uint64_t bytes;    // its size, when it stays
    } cases[] = {
        {"/nolength/data.bin", "", true, kDataSize},
        {"/short/data.bin", "", true, kDataSize / 2},
        {"/huge/data.bin", "", true, kDataSize},
        {"/zero/data.bin", Scripted() + "/zero/data.bin --- File Not Found !", false, 0},
        {"/loop/data.bin", "Unable to open Internet Connection: " + Scripted() + "/loop/data.bin", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.error.empty()) WriteTextToFile(target_, "an earlier download", 0, false);
        const TDownloadResult result = Download(Scripted() + c.path, target_);
        if (c.error.empty()) {
            EXPECT_EQ(result.failure.detail, "");
        } else {
            EXPECT_EQ(result.failure.detail.substr(0, c.error.size()), c.error);
        }
        EXPECT_FALSE(FileExists(target_));
        const std::vector<Text> left = FilesLike(folder_.path(), "setup.exe.");
        ASSERT_EQ(left.size(), c.partial ? 1u : 0u);
        if (c.partial) {
            EXPECT_EQ(FileSizeByName(folder_ / left[0]), c.bytes);
        }
        DeleteFiles(target_ + ".*", false);
    }
}

// A reset connection and broken headers may end in a read error or in a
// short body, as the platform reports them; either way no target.
TEST_F(InetHTTP, ResetConnectionAndGarbageHeadersEndWithoutATarget) {
    waits_.wait = QuickWait;
    for (const char* path : {"/reset/data.bin", "/garbage/data.bin"}) {
        const TDownloadResult result = Download(Scripted() + path, target_);
        EXPECT_FALSE(FileExists(target_)) << path << ": " << result.failure.detail;
        EXPECT_LE(FilesLike(folder_.path(), "setup.exe.").size(), 1u) << path;
        DeleteFiles(target_ + ".*", false);
    }
}

// A status other than 2xx is a failed download, whatever its body: no
// target, and in memory no more than an HTML error page's first bytes; such
// a page gives the 404 text.
TEST_F(InetHTTP, AServersRefusalIsAFailedDownloadWithItsText) {
    const struct {
        Text url;
        Text error;  // expected prefix
    } cases[] = {
        {Nginx() + "/missing.exe", "<B>404 File Not Found...</B><P><P>URL:  " + Nginx() + "/missing.exe."},
        {Scripted() + "/error/data.bin", Scripted() + "/error/data.bin --- Server answered 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        for (const Text& target : {target_, Text()}) {
            SCOPED_TRACE(c.url + " into " + (target.empty() ? "memory" : target));
            const TDownloadResult result = Download(c.url, target);
            EXPECT_EQ(result.failure.code, FailureCode::ServerRefused);
            EXPECT_EQ(result.failure.detail.substr(0, c.error.size()), c.error);
            // An HTML page is looked at where a memory download goes.
            const bool page = target.empty() && c.url.find("/missing.exe") != Text::npos;
            EXPECT_EQ(IsErrorPageText(result.data), page);
            if (!page) {
                EXPECT_EQ(result.data, "");
            }
            EXPECT_TRUE(FilesLike(folder_.path(), "").empty());
        }
    }
    EXPECT_EQ(HTTP_GetFileSize(internet_, Nginx() + "/missing.exe"), -1);  // the page's length is no file's size
}

// Only http and https are spoken: a redirect elsewhere (or from https down
// to http) is not followed, and an address of another scheme not opened.
TEST_F(InetHTTP, OnlyTheWebIsSpokenAndHttpsIsNeverLeft) {
    const char* port = std::getenv("STUB_TEST_TLS_PORT");
    ASSERT_NE(port, nullptr);
    for (const Text& url : {Scripted() + "/toftp/data.bin", Scripted() + "/tofile/data.bin",
                            "https://localhost:" + Text(port) + "/down/data.bin", Text("ftp://127.0.0.1/data.bin"),
                            Text("file:///C:/windows/win.ini")}) {
        const TDownloadResult result = Download(url, target_);
        EXPECT_EQ(result.failure.detail, "Unable to open Internet Connection: " + url);
        EXPECT_EQ(result.failure.code, FailureCode::UrlNotOpened);
        EXPECT_TRUE(FilesLike(folder_.path(), "").empty()) << url;
    }
    EXPECT_EQ(HTTP_GetFileSize(internet_, "ftp://127.0.0.1/data.bin"), -1);
}

// Into memory: a body shorter than announced is a failed download, and an
// endless one stops at the bound instead of eating the agent's memory.
TEST_F(InetHTTP, AMemoryDownloadIsBoundedAndComplete) {
    waits_.wait = QuickWait;
    const struct {
        const char* path;
        FailureCode code;
        const char* error;  // the text the error holds; nullptr: no error
    } cases[] = {
        {"/short/data.bin", FailureCode::BodyIncomplete, "(50000 of 100000 bytes arrived)"},
        {"/endless/data.bin", FailureCode::TooLargeForMemory, "(more than 4194304 bytes)"},
        {"/nolength/data.bin", FailureCode::None, nullptr},  // the close ends an unannounced body
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TDownloadResult result = Download(Scripted() + c.path, "");
        EXPECT_EQ(result.failure.code, c.code);
        if (c.error == nullptr) {
            EXPECT_EQ(result.data, ServedData());
        } else {
            EXPECT_NE(result.failure.detail.find(c.error), Text::npos) << result.failure.detail;
            EXPECT_EQ(result.data, "");
        }
    }
}

TEST_F(InetHTTP, UnusableAddressesFailWithoutTouchingFiles) {
    WriteTextToFile(target_ + ".old", "old", 0, false);
    for (const Text& url : {Text("http:///data.bin"), Text("http://my host/data.bin"),
                            Text("http://127.0.0.1:1/data.bin"), Text("http://127.0.0.1:") + "99999/x"}) {
        const TDownloadResult result = Download(url, target_);
        EXPECT_EQ(result.failure.detail, "Unable to open Internet Connection: " + url);
        EXPECT_EQ(result.failure.code, FailureCode::UrlNotOpened);
        EXPECT_EQ(FilesLike(folder_.path(), "setup.exe"), std::vector<Text>{"setup.exe.old"}) << url;
    }
}

// The abort flag set during a slow download ends it after the current block.
TEST_F(InetHTTP, AbortEndsTheDownloadAfterTheCurrentBlock) {
    TProgBar bar(nullptr);
    ProgressLog log;
    log.abortAt = 2;
    log.internet = &internet_;
    log.Attach(bar);
    const TDownloadResult result = Download(Scripted() + "/slow/data.bin", target_, &bar);
    EXPECT_EQ(result.failure.code, FailureCode::DownloadAborted);
    EXPECT_EQ(result.failure.detail, "Download Aborted");
    EXPECT_EQ(log.advances, 2);
    EXPECT_FALSE(FileExists(target_));
    const std::vector<Text> left = FilesLike(folder_.path(), "setup.exe.");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(FileSizeByName(folder_ / left[0]), 2u * 8192);
}

TEST_F(InetHTTP, RateTextAppearsFromTheFifthBlock) {
    TProgBar bar(nullptr);
    ProgressLog log;
    log.Attach(bar);
    Download(Scripted() + "/slow/data.bin", target_, &bar);
    ASSERT_EQ(log.advances, 13);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(log.texts[i].find("KB/Sec"), Text::npos) << log.texts[i];
    EXPECT_NE(log.texts[4].find("KB/Sec"), Text::npos) << log.texts[4];
    EXPECT_TRUE(FileExists(target_));
}

TEST_F(InetHTTP, FileSizeConnectionStateAndRebindingAfterRelease) {
    EXPECT_EQ(HTTP_GetFileSize(internet_, Nginx() + "/data.bin"), static_cast<int32_t>(kDataSize));
    EXPECT_EQ(HTTP_GetFileSize(internet_, Scripted() + "/nolength/data.bin"), -1);
    EXPECT_EQ(HTTP_GetFileSize(internet_, "http://127.0.0.1:1/data.bin"), -1);
    Text reason = "unchanged";
    EXPECT_TRUE(IsInternetConnected(internet_, &reason));
    EXPECT_EQ(reason, "unchanged");
    InternetLastResponseText(internet_);  // answers (possibly empty) without a request
    internet_.Release();
    EXPECT_EQ(Download(Nginx() + "/data.bin", "").data, ServedData());
}

// The line pace reads back to back and reports once a slice has passed:
// the bar takes every step it would take block by block, the text ends
// at the whole file.
TEST_F(InetHTTP, TheLinePaceReachesTheEndOfTheBarInFewerReports) {
    TProgBar bar(nullptr);
    ProgressLog log;
    log.Attach(bar);
    TDownloadOptions options;
    options.pace.kind = TPaceKind::Line;
    const TDownloadResult result = Download(Nginx() + "/data.bin", target_, &bar, options);
    EXPECT_EQ(result.failure.detail, "");
    EXPECT_EQ(ReadFilePart(target_, 0, 0), ServedData());
    EXPECT_EQ(log.startMax, 14);
    EXPECT_EQ(log.steps, 13);
    EXPECT_LE(log.advances, 13);
    EXPECT_EQ(log.texts.back().substr(0, 19), "100000/100000 Bytes");
}

// A body cut at half is resumed in the same run from where it broke, into
// a file and into memory, at either pace.
TEST_F(InetHTTP, ABodyCutShortIsResumedWithinTheRun) {
    waits_.wait = QuickWait;
    for (const TPaceKind pace : {TPaceKind::Line, TPaceKind::Gentle}) {
        TDownloadOptions options;
        options.pace.kind = pace;
        for (const Text& target : {target_, Text()}) {
            SCOPED_TRACE(target.empty() ? "into memory" : "into a file");
            const TDownloadResult result = Download(Scripted() + "/cut/data.bin", target, nullptr, options);
            EXPECT_EQ(result.failure.detail, "");
            EXPECT_EQ(result.resumes, 1);
            EXPECT_EQ(target.empty() ? result.data : ReadFilePart(target_, 0, 0), ServedData());
            DeleteFileA(target_.c_str());
            EXPECT_EQ(FilesLike(folder_.path(), "setup.exe.").size(), 0u);  // the partial file became the target
        }
    }
}

// A partial file of an earlier run is resumed when its name is that of the
// file the server has now (size and date), and only then; a 206 that is
// not the range asked for is refused.
TEST_F(InetHTTP, APartialFileOfAnEarlierRunIsResumedOnlyForTheSameFile) {
    const Text data = ServedData();
    const struct {
        const char* what;
        uint32_t date;  // of the partial file's name
        const char* path;
        uint64_t resumedFrom;
        FailureCode code;
    } cases[] = {
        {"the same file", ServedDosDate(), "/cut/data.bin", 30000, FailureCode::None},
        {"another date", ServedDosDate() + 2, "/cut/data.bin", 0, FailureCode::None},
        {"a server that answers another range", ServedDosDate(), "/badrange/data.bin", 0,
         FailureCode::RangeNotAnswered},
    };
    waits_.wait = QuickWait;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Text partial = PartialFileName(target_, static_cast<uint32_t>(kDataSize), c.date);
        WriteTextToFile(partial, data.substr(0, 30000), 0, false);
        const TDownloadResult result = Download(Scripted() + c.path, target_);
        EXPECT_EQ(result.failure.code, c.code) << result.failure.detail;
        EXPECT_EQ(result.resumedFrom, c.resumedFrom);
        if (c.code == FailureCode::None) {
            EXPECT_EQ(ReadFilePart(target_, 0, 0), data);
            EXPECT_EQ(FilesLike(folder_.path(), "setup.exe"), std::vector<Text>{"setup.exe"});
        } else {
            EXPECT_FALSE(FileExists(target_));
        }
        DeleteFiles(target_ + "*", false);
    }
}

// A copy kept with the validators of its download is answered 304 while
// the file is unchanged: nothing downloaded; other validators bring it.
TEST_F(InetHTTP, AnUnchangedFileIsNotSentAgain) {
    const TDownloadResult first = Download(Nginx() + "/data.bin", "");
    ASSERT_EQ(first.data, ServedData());
    ASSERT_NE(first.lastModified, "");
    ASSERT_NE(first.etag, "");
    const struct {
        Text ifModifiedSince, ifNoneMatch;
        bool notModified;
    } cases[] = {
        {first.lastModified, first.etag, true},
        {first.lastModified, "", true},
        {"", first.etag, true},
        {"Mon, 01 Jan 2001 00:00:00 GMT", "", false},
        {"", "\"other\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifModifiedSince + " " + c.ifNoneMatch);
        TDownloadOptions options;
        options.ifModifiedSince = c.ifModifiedSince;
        options.ifNoneMatch = c.ifNoneMatch;
        const TDownloadResult result = Download(Nginx() + "/data.bin", target_, nullptr, options);
        EXPECT_EQ(result.failure.detail, "");
        EXPECT_EQ(result.notModified, c.notModified);
        EXPECT_EQ(FileExists(target_), !c.notModified);
        DeleteFileA(target_.c_str());
    }
}

// A busy server's Retry-After comes back, bounded to a day.
TEST_F(InetHTTP, ABusyServersRetryAfterIsHandedBack) {
    const struct {
        const char* path;
        int64_t seconds;
    } cases[] = {{"/busy/data.bin", 120}, {"/toomany/data.bin", kMostRetryAfterSeconds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TDownloadResult result = Download(Scripted() + c.path, "");
        EXPECT_EQ(result.failure.code, FailureCode::ServerRefused);
        EXPECT_EQ(result.retryAfterSeconds, std::optional<int64_t>(c.seconds));
        EXPECT_EQ(result.data, "");
    }
    EXPECT_FALSE(Download(Scripted() + "/error/data.bin", "").retryAfterSeconds.has_value());
}

// A gentle pace with a rate reads no faster than the rate (the first read,
// a slice's worth, is not waited for).
TEST_F(InetHTTP, AGentlePaceWithARateKeepsToIt) {
    TDownloadOptions options;
    options.pace.bytesPerSecond = 200000;
    const double start = PreciseNowMs();
    const TDownloadResult result = Download(Nginx() + "/data.bin", target_, nullptr, options);
    const double elapsed = PreciseNowMs() - start;
    EXPECT_EQ(result.failure.detail, "");
    EXPECT_EQ(ReadFilePart(target_, 0, 0), ServedData());
    EXPECT_GE(elapsed, 1000.0 * (kDataSize - PacedReadSize(options.pace.bytesPerSecond)) / 200000);
}

}  // namespace
