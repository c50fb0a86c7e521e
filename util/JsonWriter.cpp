// The JSON writer: layout and escaping.
#include "util/JsonWriter.h"

#include "util/Numbers.h"

namespace {

Text JsonString(const Text& value) {
    static const char kHex[] = "0123456789abcdef";
    Text out = "\"";
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

}  // namespace

TJsonWriter& TJsonWriter::BeginObject(TLayout layout) { return Begin('{', '}', layout); }

TJsonWriter& TJsonWriter::BeginArray(TLayout layout) { return Begin('[', ']', layout); }

TJsonWriter& TJsonWriter::Begin(char open, char close, TLayout layout) {
    StartMember();
    text_ += open;
    open_.push_back(TOpen{close, layout, true});
    return *this;
}

TJsonWriter& TJsonWriter::End() {
    const TOpen closed = open_.back();
    open_.pop_back();
    if (closed.layout == TLayout::Lines && !closed.empty) NewLine(open_.size());
    text_ += closed.close;
    return *this;
}

TJsonWriter& TJsonWriter::Key(const Text& name) {
    StartMember();
    text_ += JsonString(name) + ": ";
    afterKey_ = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(const Text& value) {
    StartMember();
    text_ += JsonString(value);
    return *this;
}

TJsonWriter& TJsonWriter::Number(int64_t value) {
    StartMember();
    text_ += IntText(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    StartMember();
    text_ += value ? "true" : "false";
    return *this;
}

void TJsonWriter::StartMember() {
    if (afterKey_ || open_.empty()) {
        afterKey_ = false;
        return;
    }
    TOpen& container = open_.back();
    if (!container.empty) text_ += container.layout == TLayout::Lines ? "," : ", ";
    if (container.layout == TLayout::Lines) NewLine(open_.size());
    container.empty = false;
}

void TJsonWriter::NewLine(size_t depth) {
    text_ += '\n';
    text_.append(2 * depth, ' ');
}
