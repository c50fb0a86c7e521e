// Owners of OpenSSL libcrypto objects for the native tools (the Windows
// programs use CNG): each frees its object exactly once.
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace crypto {

struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeKeyContext {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct FreeDigestContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using TKeyOwner = std::unique_ptr<EVP_PKEY, FreeKey>;
using TKeyContextOwner = std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext>;
using TDigestContextOwner = std::unique_ptr<EVP_MD_CTX, FreeDigestContext>;

}  // namespace crypto
