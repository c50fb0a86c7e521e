// inetloop URL FILE: the plain WinINet download that the download benchmark
// holds the stub's against: one session, one request, InternetReadFile of
// 64 KiB back to back, each block written to FILE; no window, no waits.
// Prints "<bytes> bytes <ms> ms", the time from opening the session to the
// last read (as the stub's DownloadTime counts), and exits 0 when the body
// ended without a failed read or write.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <vector>

#include "util/Handles.h"

namespace {

struct InternetTraits {
    using Type = HINTERNET;
    static Type invalid() { return nullptr; }
    static void close(Type h) { InternetCloseHandle(h); }
};
using InternetHandle = win::Owner<InternetTraits>;
using FileHandle = win::Owner<win::FileHandleTraits>;

constexpr DWORD kRead = 65536;

double NowMs() {
    LARGE_INTEGER frequency{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

int Fail(const char* what) {
    std::fprintf(stderr, "inetloop: %s failed (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: inetloop URL FILE\n");
        return 2;
    }
    FileHandle out(CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) return Fail("CreateFile");
    const double start = NowMs();
    InternetHandle session(InternetOpenA("inetloop", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.valid()) return Fail("InternetOpen");
    InternetHandle request(InternetOpenUrlA(session.get(), argv[1], nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    if (!request.valid()) return Fail("InternetOpenUrl");
    std::vector<char> buffer(kRead);
    unsigned long total = 0;  // the benchmark's files stay far below 4 GiB
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request.get(), buffer.data(), kRead, &got)) return Fail("InternetReadFile");
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(out.get(), buffer.data(), got, &written, nullptr) || written != got) return Fail("WriteFile");
        total += got;
    }
    std::printf("%lu bytes %.1f ms\n", total, NowMs() - start);
    return 0;
}
