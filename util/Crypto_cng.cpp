// SHA-256 and the P-256 check through CNG. bcrypt.dll is bound at run time
// from the system folder (TSystemLibrary): it is no known DLL, so a static
// import would be looked for beside the program first.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "util/Crypto.h"
#include "util/Utils.h"

namespace crypto {
namespace {

// The library member is declared before the function pointers, so it is loaded before any Bind
// runs; complete() is true only when all nine entry points were found.
struct TCng {
    using OpenFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
    using CloseFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
    using CreateHashFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG,
                                           ULONG);
    using HashDataFn = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
    using FinishHashFn = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
    using DestroyHashFn = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);
    using ImportKeyPairFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, BCRYPT_KEY_HANDLE*,
                                              PUCHAR, ULONG, ULONG);
    using DestroyKeyFn = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
    using VerifyFn = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);

    TSystemLibrary library{"bcrypt.dll"};
    OpenFn open = library.Bind<OpenFn>("BCryptOpenAlgorithmProvider");
    CloseFn close = library.Bind<CloseFn>("BCryptCloseAlgorithmProvider");
    CreateHashFn createHash = library.Bind<CreateHashFn>("BCryptCreateHash");
    HashDataFn hashData = library.Bind<HashDataFn>("BCryptHashData");
    FinishHashFn finishHash = library.Bind<FinishHashFn>("BCryptFinishHash");
    DestroyHashFn destroyHash = library.Bind<DestroyHashFn>("BCryptDestroyHash");
    ImportKeyPairFn importKeyPair = library.Bind<ImportKeyPairFn>("BCryptImportKeyPair");
    DestroyKeyFn destroyKey = library.Bind<DestroyKeyFn>("BCryptDestroyKey");
    VerifyFn verify = library.Bind<VerifyFn>("BCryptVerifySignature");

    bool complete() const {
        return open && close && createHash && hashData && finishHash && destroyHash && importKeyPair && destroyKey &&
               verify;
    }
};

// An algorithm provider, closed when the owner goes.
class TAlgorithm {
public:
    TAlgorithm(const TCng& cng, LPCWSTR name) : cng_(cng) {
        // CNG returns an NTSTATUS that is 0 on success; on any other status the handle is reset to
        // null, so get() reports the failure and the destructor closes nothing.
        if (cng_.open(&handle_, name, nullptr, 0) != 0) handle_ = nullptr;
    }
    ~TAlgorithm() {
        if (handle_ != nullptr) cng_.close(handle_, 0);
    }
    TAlgorithm(const TAlgorithm&) = delete;
    TAlgorithm& operator=(const TAlgorithm&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    // This is a reference, so the TCng must outlive the object, because its close pointer is
    // called in the destructor.
    const TCng& cng_;
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// An imported key, destroyed when the owner goes.
class TKey {
public:
    explicit TKey(const TCng& cng) : cng_(cng) {}
    ~TKey() {
        if (handle_ != nullptr) cng_.destroyKey(handle_);
    }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    // This is handed to BCryptImportKeyPair to receive the new handle, which the destructor then
    // destroys.
    BCRYPT_KEY_HANDLE* out() { return &handle_; }
    BCRYPT_KEY_HANDLE get() const { return handle_; }

private:
    const TCng& cng_;
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

}  // namespace

struct TSha256::State {
    // cng is the first member, so it is destroyed last, after algorithm; the hash handle goes
    // first, in the body of ~State.
    TCng cng;
    std::unique_ptr<TAlgorithm> algorithm;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;

    State() {
        // When any entry point is missing, no provider is opened, and failed makes Update and
        // Final return failure without calling CNG.
        if (!cng.complete()) {
            failed = true;
            return;
        }
        algorithm = std::make_unique<TAlgorithm>(cng, BCRYPT_SHA256_ALGORITHM);
        // The hash object is given no caller buffer (nullptr, 0), so CNG manages its memory.
        failed = algorithm->get() == nullptr || cng.createHash(algorithm->get(), &hash, nullptr, 0, nullptr, 0, 0) != 0;
    }
    ~State() {
        if (hash != nullptr) cng.destroyHash(hash);
    }
};

TSha256::TSha256() : state_(std::make_unique<State>()) {}
TSha256::~TSha256() = default;

bool TSha256::Update(const void* data, size_t size) {
    State& s = *state_;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (!s.failed && size > 0) {
        // BCryptHashData takes a 32-bit ULONG length, so larger inputs go in parts of 2^30 bytes;
        // 3 GiB takes three calls.
        const ULONG part = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        s.failed = s.cng.hashData(s.hash, const_cast<PUCHAR>(bytes), part, 0) != 0;
        bytes += part;
        size -= part;
    }
    return !s.failed;
}

std::optional<TDigest> TSha256::Final() {
    State& s = *state_;
    TDigest digest{};
    if (s.failed || s.cng.finishHash(s.hash, digest.data(), static_cast<ULONG>(digest.size()), 0) != 0) {
        s.failed = true;
        return std::nullopt;
    }
    // Marking the state as failed after a success makes later Update and Final calls do nothing,
    // so the finished handle is never used again.
    s.failed = true;  // once only
    return digest;
}

Verdict VerifyP256(const TPoint& key, const TDigest& digest, const TRawSignature& signature) {
    // Each check binds bcrypt.dll afresh and opens its own provider; nothing is kept between
    // calls.
    const TCng cng;
    if (!cng.complete()) return Verdict::Unavailable;
    const TAlgorithm algorithm(cng, BCRYPT_ECDSA_P256_ALGORITHM);
    if (algorithm.get() == nullptr) return Verdict::Unavailable;
    // BCRYPT_ECCKEY_BLOB, then X and Y.
    unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
    // The header names a P-256 public key with 32-byte coordinates, and X and Y follow it exactly
    // as they stand in key.
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, key.data(), key.size());
    TKey imported(cng);
    // A refused import yields Invalid rather than Unavailable, so the signature is rejected and
    // not blamed on the platform.
    if (cng.importKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, imported.out(), blob, sizeof blob, 0) != 0)
        return Verdict::Invalid;  // not a point of the curve: no key of anybody's
    // These are copies, because the verify call takes non-const pointers while the inputs are
    // const.
    TDigest hash = digest;
    TRawSignature rs = signature;
    // Any status but success is a refusal (STATUS_INVALID_SIGNATURE for a
    // signature that does not match).
    const NTSTATUS status = cng.verify(imported.get(), nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                       rs.data(), static_cast<ULONG>(rs.size()), 0);
    return status == 0 ? Verdict::Valid : Verdict::Invalid;
}

}  // namespace crypto
