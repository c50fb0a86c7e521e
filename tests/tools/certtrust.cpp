// certtrust: trusts a test's throw-away certificate authority in the current
// user's root store of the Wine prefix, so that a test can prove downloads
// over HTTPS against its own server. The store keeps it in the registry under
// HKCU\Software\Microsoft\SystemCertificates\Root\Certificates\<SHA-1>,
// where the test deletes it again (tests/e2e/servers.sh, untrust_test_ca).
//   certtrust CA.der
// Exit code 0 when done, 1 when the store refused, 2 for wrong arguments.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: certtrust CA.der\n");
        return 2;
    }
    std::vector<BYTE> der;
    if (FILE* file = std::fopen(argv[1], "rb")) {
        BYTE buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) der.insert(der.end(), buffer, buffer + n);
        std::fclose(file);
    }
    if (der.empty()) return 2;
    const bool done = CertAddEncodedCertificateToSystemStoreA("Root", der.data(), static_cast<DWORD>(der.size())) != 0;
    std::printf("%s: %s\n", argv[1], done ? "trusted" : "refused");
    return done ? 0 : 1;
}
