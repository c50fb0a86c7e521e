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

#include "util/PeImage.h"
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

    TSystemLibrary wintrust{"wintrust.dll"};
    TSystemLibrary crypt32{"crypt32.dll"};
    VerifyFn verify = wintrust.Bind<VerifyFn>("WinVerifyTrust");
    QueryFn query = crypt32.Bind<QueryFn>("CryptQueryObject");
    MsgParamFn msgParam = crypt32.Bind<MsgParamFn>("CryptMsgGetParam");
    MsgCloseFn msgClose = crypt32.Bind<MsgCloseFn>("CryptMsgClose");
    FindFn find = crypt32.Bind<FindFn>("CertFindCertificateInStore");
    FreeFn free = crypt32.Bind<FreeFn>("CertFreeCertificateContext");
    StoreCloseFn storeClose = crypt32.Bind<StoreCloseFn>("CertCloseStore");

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

// Certificate tables beyond this size are refused unread: a signature with
// its chain and time stamp takes a few kilobytes.
constexpr uint64_t kMaxCertificateTable = 1u << 20;
// WIN_CERTIFICATE: dwLength, wRevision, wCertificateType, then the data.
constexpr uint32_t kCertificateHeader = 8;

// The PKCS #7 signed data of the first entry of the file's certificate
// table; empty when there is none.
std::vector<BYTE> SignedData(const platform::File& file) {
    const TSignatureLayout layout = ReadSignatureLayout(file);
    if (!layout.HasTable() || layout.tableSize < kCertificateHeader || layout.tableSize > kMaxCertificateTable)
        return {};
    WIN_CERTIFICATE header{};
    if (file.ReadAt(layout.tableOffset, &header, kCertificateHeader) != kCertificateHeader ||
        header.wCertificateType != WIN_CERT_TYPE_PKCS_SIGNED_DATA || header.dwLength <= kCertificateHeader ||
        header.dwLength > layout.tableSize)
        return {};
    std::vector<BYTE> data(header.dwLength - kCertificateHeader);
    if (file.ReadAt(layout.tableOffset + kCertificateHeader, data.data(), data.size()) != data.size()) return {};
    return data;
}

// The signed message embedded in a program file and its certificate store.
class EmbeddedSignature {
public:
    explicit EmbeddedSignature(const platform::File& file) {
        std::vector<BYTE> data = SignedData(file);
        CERT_BLOB blob{static_cast<DWORD>(data.size()), data.data()};
        DWORD encoding = 0, content = 0, format = 0;
        if (!Trust().certificates() || data.empty() ||
            !Trust().query(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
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

}  // namespace

std::string SignerCertificate(const platform::File& file) { return EmbeddedSignature(file).SignerCertificate(); }

bool SignatureValid(const platform::File& file, const Text& path) {
    if (Trust().verify == nullptr || !file.valid()) return false;
    const std::vector<wchar_t> wide = Wide(path);
    if (wide.empty()) return false;
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = wide.data();
    info.hFile = reinterpret_cast<HANDLE>(file.NativeHandle());
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = Trust().verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verification's state must be released whatever it found.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    Trust().verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result == ERROR_SUCCESS;
}

// The agent's table is read from its headers, so that a system without the
// signature functions cannot make a signed agent look unsigned.
TSignerCheck CheckUpdateSigner(const Text& agentPath, const platform::File& update, const Text& updatePath) {
    const platform::File agent = platform::File::OpenRead(agentPath);
    if (!ReadSignatureLayout(agent).HasTable()) return TSignerCheck::kAgentUnsigned;
    const std::string agentSigner = SignerCertificate(agent);
    if (agentSigner.empty() || !SignatureValid(update, updatePath) || SignerCertificate(update) != agentSigner)
        return TSignerCheck::kRefused;
    return TSignerCheck::kSameSigner;
}
