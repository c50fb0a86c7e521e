// Token decoding of any text, the encoder's round trip, and inform texts
// split into token and message.
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "package/PackX.h"
#include "util/Scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Splitter in(data, size);
    const std::string stored = in.Next();
    (void)DecodeToken(stored);
    std::optional<Text> value = TryDecodeToken(stored);
    if (value && value->empty()) __builtin_trap();
    const std::string plain = in.Next();
    const std::string material = in.Next();
    if (!plain.empty()) {
        std::optional<Text> back = TryDecodeToken(EncodeToken(plain, material));
        if (!back || *back != plain) __builtin_trap();
    }
    // The message is what follows the token's fields: a tail of the text.
    const TTokenText split = SplitTokenText(stored);
    const Text plainText = UnscrambleText(stored);
    if (split.message.size() > plainText.size() ||
        plainText.compare(plainText.size() - split.message.size(), Text::npos, split.message) != 0)
        __builtin_trap();
    return 0;
}
