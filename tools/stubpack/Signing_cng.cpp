// Key generation and signing through CNG, for stubpack.exe. bcrypt.dll is
// bound at run time from the system folder, as the verifying side binds it
// (util/Crypto_cng.cpp). A private key crosses CNG as a
// BCRYPT_ECCPRIVATE_BLOB: the blob's header, X, Y, then d.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "tools/stubpack/Signing.h"
#include "util/Utils.h"

namespace signing {
namespace {

// Binds the eight bcrypt entry points when constructed. GenerateKey and SignDigest each build
// their own instance and give up unless complete().
struct TCng {
    using OpenFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
    using CloseFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
    using GenerateFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, ULONG, ULONG);
    using FinalizeFn = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, ULONG);
    using ExportFn = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG*, ULONG);
    using ImportFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, BCRYPT_KEY_HANDLE*, PUCHAR, ULONG,
                                       ULONG);
    using SignFn = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG*, ULONG);
    using DestroyFn = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);

    TSystemLibrary library{"bcrypt.dll"};
    OpenFn open = library.Bind<OpenFn>("BCryptOpenAlgorithmProvider");
    CloseFn close = library.Bind<CloseFn>("BCryptCloseAlgorithmProvider");
    GenerateFn generate = library.Bind<GenerateFn>("BCryptGenerateKeyPair");
    FinalizeFn finalize = library.Bind<FinalizeFn>("BCryptFinalizeKeyPair");
    ExportFn exportKey = library.Bind<ExportFn>("BCryptExportKey");
    ImportFn importKey = library.Bind<ImportFn>("BCryptImportKeyPair");
    SignFn sign = library.Bind<SignFn>("BCryptSignHash");
    DestroyFn destroy = library.Bind<DestroyFn>("BCryptDestroyKey");

    // True only when every entry point was bound. A single missing export makes the caller return
    // nullopt with its preset error.
    bool complete() const {
        return open && close && generate && finalize && exportKey && importKey && sign && destroy;
    }
};

// The P-256 ECDSA provider and one key of it, each closed when the owner goes.
class TProvider {
public:
    // A failed open sets algorithm_ back to null. Callers test algorithm() before use, and the
    // destructor then skips closing it.
    explicit TProvider(const TCng& cng) : cng_(cng) {
        if (cng_.open(&algorithm_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) algorithm_ = nullptr;
    }
    // The key is destroyed before the provider that made it is closed.
    ~TProvider() {
        if (key_ != nullptr) cng_.destroy(key_);
        if (algorithm_ != nullptr) cng_.close(algorithm_, 0);
    }
    // Copying is deleted so the same CNG handles are never destroyed or closed twice.
    TProvider(const TProvider&) = delete;
    TProvider& operator=(const TProvider&) = delete;

    BCRYPT_ALG_HANDLE algorithm() const { return algorithm_; }
    BCRYPT_KEY_HANDLE key() const { return key_; }
    // CNG writes the new or imported key handle straight into key_, so the destructor destroys it.
    BCRYPT_KEY_HANDLE* keyOut() { return &key_; }

private:
    // Held by reference: in both uses the TCng is a local declared before the provider, so it
    // outlives it.
    const TCng& cng_;
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

// A BCRYPT_ECCPRIVATE_BLOB of P-256: header, X, Y, d.
struct TPrivateBlob {
    // 32 is the byte length of each of X, Y and d for P-256, which CNG reads from the header.
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
    // X then Y, 32 bytes each, the same order that TPrivateKey::point holds.
    unsigned char point[64] = {};
    unsigned char scalar[32] = {};
};
// The header plus 64 + 32 bytes with no padding, so the struct can be passed to CNG byte for byte
// as the blob.
static_assert(sizeof(TPrivateBlob) == sizeof(BCRYPT_ECCKEY_BLOB) + 96, "the blob has no padding");

// The blob's key parts; d is wiped from the blob once copied.
TPrivateKey KeyOfBlob(TPrivateBlob& blob) {
    TPrivateKey key;
    std::memcpy(key.point.data(), blob.point, sizeof blob.point);
    std::memcpy(key.scalar.data(), blob.scalar, sizeof blob.scalar);
    // Only the scalar is wiped. The point is public and stays in the blob.
    SecureZeroMemory(blob.scalar, sizeof blob.scalar);
    return key;
}

}  // namespace

std::optional<TPrivateKey> GenerateKey(Text& error) {
    // The error is set before any step and cleared only on success, so every early return carries
    // a reason.
    error = "CNG could not make a P-256 key";
    const TCng cng;
    if (!cng.complete()) return std::nullopt;
    TProvider provider(cng);
    TPrivateBlob blob;
    ULONG written = 0;
    // 256 is the key size in bits for P-256, and the pair must be finalized before it can be
    // exported. The export must fill the whole blob and carry the private P-256 magic before its
    // bytes are trusted as X, Y and d.
    const bool made = provider.algorithm() != nullptr &&
                      cng.generate(provider.algorithm(), provider.keyOut(), 256, 0) == 0 &&
                      cng.finalize(provider.key(), 0) == 0 &&
                      cng.exportKey(provider.key(), nullptr, BCRYPT_ECCPRIVATE_BLOB, reinterpret_cast<PUCHAR>(&blob),
                                    sizeof blob, &written, 0) == 0 &&
                      written == sizeof blob && blob.header.dwMagic == BCRYPT_ECDSA_PRIVATE_P256_MAGIC;
    if (!made) return std::nullopt;
    error.clear();
    return KeyOfBlob(blob);
}

std::optional<crypto::TRawSignature> SignDigest(const TPrivateKey& key, const crypto::TDigest& digest, Text& error) {
    error = "CNG could not sign with the key";
    const TCng cng;
    if (!cng.complete()) return std::nullopt;
    TProvider provider(cng);
    TPrivateBlob blob;
    std::memcpy(blob.point, key.point.data(), sizeof blob.point);
    std::memcpy(blob.scalar, key.scalar.data(), sizeof blob.scalar);
    const bool imported = provider.algorithm() != nullptr &&
                          cng.importKey(provider.algorithm(), nullptr, BCRYPT_ECCPRIVATE_BLOB, provider.keyOut(),
                                        reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0) == 0;
    // The scalar copy is wiped right after import, whether or not the import succeeded.
    SecureZeroMemory(blob.scalar, sizeof blob.scalar);
    if (!imported) return std::nullopt;
    // Copied because BCryptSignHash takes a non-const buffer, while digest is const.
    crypto::TDigest hash = digest;
    crypto::TRawSignature signature{};
    ULONG written = 0;
    // No padding info is passed, as ECDSA uses none. CNG writes r||s, and anything shorter than
    // the whole signature is refused.
    if (cng.sign(provider.key(), nullptr, hash.data(), static_cast<ULONG>(hash.size()), signature.data(),
                 static_cast<ULONG>(signature.size()), &written, 0) != 0 ||
        written != signature.size())
        return std::nullopt;
    error.clear();
    return signature;
}

}  // namespace signing
