// JSON text for the machine-readable reports of the tools, written in one
// pass: objects and arrays, each on one line or with one member a line, and
// strings escaped byte by byte. Texts are 8-bit, so a byte from 0x7F up is
// written as \u00XX, its Latin-1 code point; the output is plain ASCII.
#pragma once

#include <cstdint>
#include <vector>

#include "util/Text.h"

class TJsonWriter {
public:
    // Inline: {"a": 1, "b": [1, 2]}. Lines: each member on a line of its
    // own, indented two blanks a level; an empty one stays {} or [].
    enum class TLayout { Inline, Lines };

    TJsonWriter& BeginObject(TLayout layout = TLayout::Inline);
    TJsonWriter& BeginArray(TLayout layout = TLayout::Inline);
    // Closes the innermost open object or array.
    TJsonWriter& End();
    // The name of an object's next member; its value follows.
    TJsonWriter& Key(const Text& name);
    TJsonWriter& String(const Text& value);
    TJsonWriter& Number(int64_t value);
    TJsonWriter& Bool(bool value);

    // What has been written; complete once every object and array is closed.
    const Text& text() const { return text_; }

private:
    struct TOpen {
        char close;
        TLayout layout;
        bool empty;
    };

    TJsonWriter& Begin(char open, char close, TLayout layout);
    // The separator and line break before a member of the innermost open
    // container; nothing before the value that follows a key.
    void StartMember();
    void NewLine(size_t depth);

    std::vector<TOpen> open_;
    bool afterKey_ = false;
    Text text_;
};
