// The hashing helpers over either platform's TSha256.
#include "util/Crypto.h"

namespace crypto {

namespace {
// Blocks of 2^20 bytes limit the memory ForEachBlock takes and set how often the pump runs.
constexpr size_t kHashBlock = size_t{1} << 20;
}  // namespace

std::optional<TDigest> Sha256(std::string_view bytes) {
    TSha256 hash;
    if (!hash.Update(bytes.data(), bytes.size())) return std::nullopt;
    return hash.Final();
}

std::optional<TDigest> Sha256OfFile(const platform::File& file, uint64_t n, TBlockPump pump) {
    TSha256 hash;
    // Hashing starts at offset 0; a false from Update stops the walk, and the result is then
    // nullopt.
    const bool read = ForEachBlock(
        file, 0, n, kHashBlock, [&hash](const char* data, size_t size, uint64_t) { return hash.Update(data, size); },
        pump);
    if (!read) return std::nullopt;
    return hash.Final();
}

}  // namespace crypto
