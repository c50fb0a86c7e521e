// Authenticode checks through the system's trust and certificate functions,
// bound at run time from the system folder (neither library is one of the
// system's known DLLs).
#include "util/Trust.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstddef>
#include <vector>

#include "util/Platform.h"
#include "util/Utils.h"

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct TrustFunctions {
    using VerifyFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
    using QueryFn = BOOL(WINAPI*)(DWORD, const void*, DWORD, DWORD, DWORD, DWORD*, DWORD*, DWORD*, HCERTSTORE*,
                                  HCRYPTMSG*, const void**);
    using MsgParamFn = BOOL(WINAPI*)(HCRYPTMSG, DWORD, DWORD, void*, DWORD*);
    using MsgCloseFn = BOOL(WINAPI*)(HCRYPTMSG);
    using FindFn = PCCERT_CONTEXT(WINAPI*)(HCERTSTORE, DWORD, DWORD, DWORD, const void*, PCCERT_CONTEXT);
    using FreeFn = BOOL(WINAPI*)(PCCERT_CONTEXT);
    using StoreCloseFn = BOOL(WINAPI*)(HCERTSTORE, DWORD);

    VerifyFn verify = BindProc<VerifyFn>("wintrust.dll", "WinVerifyTrust");
    QueryFn query = BindProc<QueryFn>("crypt32.dll", "CryptQueryObject");
    MsgParamFn msgParam = BindProc<MsgParamFn>("crypt32.dll", "CryptMsgGetParam");
    MsgCloseFn msgClose = BindProc<MsgCloseFn>("crypt32.dll", "CryptMsgClose");
    FindFn find = BindProc<FindFn>("crypt32.dll", "CertFindCertificateInStore");
    FreeFn free = BindProc<FreeFn>("crypt32.dll", "CertFreeCertificateContext");
    StoreCloseFn storeClose = BindProc<StoreCloseFn>("crypt32.dll", "CertCloseStore");

    bool certificates() const { return query && msgParam && msgClose && find && free && storeClose; }
};

const TrustFunctions& Trust() {
    static const TrustFunctions functions;
    return functions;
}

// The path as the NUL-terminated wide text the trust functions take; empty
// when it is empty or cannot be converted. A vector, not std::wstring: the
// wide string's library code alone would add some 35 KB to the stub.
std::vector<wchar_t> Wide(const Text& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 1) return {};
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n) != n) return {};
    return wide;
}

// The signed message embedded in a program file and its certificate store.
class EmbeddedSignature {
public:
    explicit EmbeddedSignature(const Text& path) {
        const std::vector<wchar_t> wide = Wide(path);
        DWORD encoding = 0, content = 0, format = 0;
        if (!Trust().certificates() || wide.empty() ||
            !Trust().query(CERT_QUERY_OBJECT_FILE, wide.data(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                           CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store_, &message_,
                           nullptr)) {
            store_ = nullptr;
            message_ = nullptr;
        }
    }
    ~EmbeddedSignature() {
        if (message_ != nullptr) Trust().msgClose(message_);
        if (store_ != nullptr) Trust().storeClose(store_, 0);
    }
    EmbeddedSignature(const EmbeddedSignature&) = delete;
    EmbeddedSignature& operator=(const EmbeddedSignature&) = delete;

    // The first signer's certificate, as DER bytes.
    std::string SignerCertificate() const {
        if (message_ == nullptr) return std::string();
        DWORD size = 0;
        if (!Trust().msgParam(message_, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) || size == 0)
            return std::string();
        std::vector<BYTE> info(size);
        if (!Trust().msgParam(message_, CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size)) return std::string();
        PCCERT_CONTEXT certificate =
            Trust().find(store_, kEncoding, 0, CERT_FIND_SUBJECT_CERT, info.data(), nullptr);
        if (certificate == nullptr) return std::string();
        std::string bytes(reinterpret_cast<const char*>(certificate->pbCertEncoded), certificate->cbCertEncoded);
        Trust().free(certificate);
        return bytes;
    }

private:
    HCERTSTORE store_ = nullptr;
    HCRYPTMSG message_ = nullptr;
};

// The program file's certificate table is not empty: it carries a signature,
// which then must hold. Read from the headers, so that a system without the
// signature functions cannot make a signed agent look unsigned.
bool HasCertificateTable(const Text& path) {
    platform::File file = platform::File::OpenRead(path);
    IMAGE_DOS_HEADER dos{};
    if (!file.valid() || file.ReadAt(0, &dos, sizeof dos) != sizeof dos || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        dos.e_lfanew <= 0)
        return false;
    const uint64_t at = static_cast<uint64_t>(dos.e_lfanew);
    DWORD signature = 0;
    WORD magic = 0;
    if (file.ReadAt(at, &signature, sizeof signature) != sizeof signature || signature != IMAGE_NT_SIGNATURE ||
        file.ReadAt(at + 4 + sizeof(IMAGE_FILE_HEADER), &magic, sizeof magic) != sizeof magic)
        return false;
    const uint64_t optional = at + 4 + sizeof(IMAGE_FILE_HEADER);
    const uint64_t directories = optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                                                 ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                                 : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    IMAGE_DATA_DIRECTORY table{};
    const uint64_t entry = directories + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    return file.ReadAt(entry, &table, sizeof table) == sizeof table && table.Size > 0;
}

}  // namespace

std::string SignerCertificate(const Text& path) { return EmbeddedSignature(path).SignerCertificate(); }

bool SignatureValid(const Text& path) {
    if (Trust().verify == nullptr) return false;
    const std::vector<wchar_t> wide = Wide(path);
    if (wide.empty()) return false;
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = wide.data();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = Trust().verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verification's state must be released whatever it found.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    Trust().verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result == ERROR_SUCCESS;
}

TSignerCheck CheckUpdateSigner(const Text& agentPath, const Text& updatePath) {
    if (!HasCertificateTable(agentPath)) return TSignerCheck::kAgentUnsigned;
    const std::string agentSigner = SignerCertificate(agentPath);
    if (agentSigner.empty() || !SignatureValid(updatePath) || SignerCertificate(updatePath) != agentSigner)
        return TSignerCheck::kRefused;
    return TSignerCheck::kSameSigner;
}
