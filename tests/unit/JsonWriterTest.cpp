// The JSON writer: its two layouts at any depth and the escaping of every
// byte that may not stand in a JSON string as it is.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "util/JsonWriter.h"

namespace {

using TLayout = TJsonWriter::TLayout;

TEST(JsonWriter, StringsAreEscapedByteByByte) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"", R"("")"},
        {"plain text/1.0", R"("plain text/1.0")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"line\r\n\ttab\x01\x1f", R"("line\u000d\u000a\u0009tab\u0001\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7f caf\xe9 \xff", R"("\u007f caf\u00e9 \u00ff")"},
        {"\xc3\xa9", R"("\u00c3\u00a9")"},  // UTF-8 bytes are bytes too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TJsonWriter().String(c.text).text(), c.json) << c.json;
        TJsonWriter named;
        named.BeginObject().Key(c.text).Number(1).End();
        EXPECT_EQ(named.text(), "{" + std::string(c.json) + ": 1}");
    }
}

TEST(JsonWriter, LayoutsNestAtAnyDepth) {
    const struct {
        std::function<void(TJsonWriter&)> write;
        const char* json;
    } cases[] = {
        {[](TJsonWriter& j) {
             j.BeginObject(TLayout::Lines).Key("name").String("x");
             j.Key("list").BeginArray().Number(1).Number(-2).End();
             j.Key("inner").BeginObject().Key("ok").Bool(true).Key("none").BeginArray(TLayout::Lines).End().End();
             j.Key("rows").BeginArray(TLayout::Lines);
             j.BeginObject().Key("n").Number(1).Key("no").Bool(false).End().BeginObject().End().End();
             j.End();
         },
         "{\n"
         "  \"name\": \"x\",\n"
         "  \"list\": [1, -2],\n"
         "  \"inner\": {\"ok\": true, \"none\": []},\n"
         "  \"rows\": [\n"
         "    {\"n\": 1, \"no\": false},\n"
         "    {}\n"
         "  ]\n"
         "}"},
        {[](TJsonWriter& j) { j.BeginObject(TLayout::Lines).End(); }, "{}"},
        {[](TJsonWriter& j) {
             j.BeginArray(TLayout::Lines).BeginArray(TLayout::Lines).String("a").End();
             j.Number(9223372036854775807).End();
         },
         "[\n  [\n    \"a\"\n  ],\n  9223372036854775807\n]"},
        {[](TJsonWriter& j) { j.BeginArray().BeginArray().End().BeginObject().End().Number(0).End(); }, "[[], {}, 0]"},
    };
    for (const auto& c : cases) {
        TJsonWriter j;
        c.write(j);
        EXPECT_EQ(j.text(), c.json);
    }
}

}  // namespace
