// The macro expansion on any text: no hang, bounded growth, and a text
// without "<" never changed by the macro steps.
#include <algorithm>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "text/Macros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Splitter in(data, size);
    const std::string text = in.Next();
    const std::string value = in.Next();
    const std::string suffix = in.Next().substr(0, 4);
    const auto valueOf = [&value](MacroValue) { return value; };
    const auto runTimeDir = [&value](int) { return value; };
    const auto provider = [&value](const std::string&) { return value; };
    TMacroSource source;
    source.value = valueOf;
    source.runTimeDir = runTimeDir;
    source.provider = provider;
    source.now = CivilTime{2012, 3, 5, 7, 8, 9, 0};
    source.monthName = "March";
    const bool folders = in.NextInt(2) == 1;
    const std::string expanded = ExpandMacroText(text, suffix, folders, source);
    if (text.find('<') == std::string::npos && expanded != text) __builtin_trap();
    // Values that hold macros are bounded too (the date macro adds at most
    // 19 characters).
    if (expanded.size() > std::max(text.size() + 19, kMaxMacroText)) __builtin_trap();
    (void)ReplaceMacro(text, in.Next(), value, suffix);
    const std::string resolved = ResolveRelativePaths(text, [](const std::string& p) { return "X" + p; });
    if (resolved.size() > 2 * text.size() + 16) __builtin_trap();
    (void)OriginPathOf(text, value);
    return 0;
}
