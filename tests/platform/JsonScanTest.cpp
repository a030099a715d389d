#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/JsonScan.h"
#include "support/RepeatedText.h"

namespace nivlet::json_scan_test {
namespace {

using Members = std::vector<std::optional<std::string_view>>;

std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// The scan refuses exactly what the parse refuses, whatever makes a text wrong.
TEST(JsonScanTest, AcceptsWhatTheParseAccepts) {
    const std::string texts[] = {
        // nesting at the limit and one past it
        nested(Json::maxDepth, "[", "", "]"),
        nested(Json::maxDepth + 1, "[", "", "]"),
        nested(Json::maxDepth - 1, R"({"a":)", "{}", "}"),
        nested(Json::maxDepth, R"({"a":)", "{}", "}"),
        nested(Json::maxDepth, "[", "1", "]"),
        "[" + nested(Json::maxDepth - 1, "{\"k\":[", "", "]}") + "]",
        // strings and escapes
        R"({"s":"\"\\\/\b\f\n\r\t"})", R"({"s":"\u00e9\u20AC\u0000"})", R"({"s":"\ud83d\ude00"})",
        R"({"s":"\ud83d"})", R"({"s":"\ude00"})", R"({"s":"\ud83d\u0041"})", R"({"s":"\ud83d\\ude00"})",
        R"({"s":"\ud83dx"})", R"({"s":"\x"})", R"({"s":"\u12"})", R"({"s":"\u004G"})", R"({"s":"\)",
        "{\"s\":\"tab\there\"}", "{\"s\":\"del\x7f\"}", R"({"s":"unended)", R"({"s":"a"b"})",
        "{\"s\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}",
        // bytes that are not UTF-8, in and out of strings
        "{\"s\":\"\xff\"}", "{\"s\":\"\xc0\xaf\"}", "{\"s\":\"\xed\xa0\x80\"}", "{\"s\":\"\xe2\x82\"}", "{\"s\":1}\xff",
        std::string("{\"s\":\"a\0b\"}", 10), std::string("{}\0", 3), std::string("{} \0 ", 5),
        // numbers
        R"({"n":-0})", R"({"n":-})", R"({"n":01})", R"({"n":1.})", R"({"n":.5})", R"({"n":1e})", R"({"n":1e+})",
        R"({"n":1E+2})", R"({"n":-1.5e-3})", R"({"n":+1})", R"({"n":1.5.3})", R"({"n":1e309})", R"({"n":-1e309})",
        R"({"n":1e-400})", R"({"n":1.7976931348623157e308})", R"({"n":1.7976931348623159e308})",
        R"({"n":18446744073709551615})", R"({"n":18446744073709551616})", R"({"n":-9223372036854775809})",
        R"({"n":)" + std::string(308, '9') + "}", R"({"n":)" + std::string(309, '9') + "}",
        R"({"n":0.)" + std::string(400, '0') + "1}", R"({"n":1true})", R"({"n":[1 2]})",
        R"([0,-0,-0.0,1.0,1E2,9223372036854775807,-9223372036854775808,1e-320,[{"a":[{},[],""]},{"a":1,"a":{"b":2}}]])",
        // literals and structure
        R"({"a":true,"b":false,"c":null})", R"({"a":tru})", R"({"a":truex})", R"({"a":nul})", R"({"a":True})",
        R"({"a":1,"a":2})", R"({"a":1,})", R"({"a":[1,]})", R"({"a" 1})", R"({1:2})", R"({"a":1 "b":2})",
        R"({"a":[}])", R"({"a":{]})", "{", "}", "", "   ", "{} {}", "{},", "{}x", " \t\r\n{ \"a\" : [ ] } \n",
        R"([{"a":1}])", "[]", "42", R"("text")", "null",
        // a byte order mark is passed over at the start only
        "\xEF\xBB\xBF{}", "\xEF\xBB\xBF 42", "\xEF\xBB{}", "{}\xEF\xBB\xBF", " \xEF\xBB\xBF{}",
    };
    const Json::Bounds boundsList[] = {{}, {.objectOnly = true}, {.depth = 3}};
    for (const Json::Bounds& bounds : boundsList) {
        for (const std::string& text : texts) {
            EXPECT_EQ(Json::outline(text, bounds, {}).accepted, Json::parse(text, bounds).has_value())
                << text.substr(0, 60) << " (depth " << bounds.depth << ", objects only " << bounds.objectOnly << ")";
        }
    }
    // What it accepts it builds as the parse does, numbers of each kind included.
    for (const std::string& text : texts) {
        if (const std::optional<json> parsed = Json::parse(text)) {
            EXPECT_EQ(Json::parseOutlined(text).dump(), parsed->dump()) << text.substr(0, 60);
        }
    }
}

// Both charge a value the same: at every budget the two agree, so the scan refuses a text that
// only a tree many times its size could hold exactly where the parse does.
TEST(JsonScanTest, ChargesTheTreeAsTheParseDoes) {
    const std::string texts[] = {
        R"({"id":1,"method":"tools/call","params":{"name":"x","arguments":{"a":[1,2.5,true,null,"short"]}}})",
        R"({"a string of twenty":"a value longer than fifteen bytes","e":"\u00e9\ud83d\ude00\n\u0041xxxxxxxxxxxx"})",
        R"({"k":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})",  // 16 bytes once unescaped: a heap block
        R"({"k":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e97"})",      // 15: kept inline
        R"([[],{},[[]],{"":{}}])",
    };
    for (const std::string& text : texts) {
        for (std::size_t slack = 0; slack < 2'000; ++slack) {
            const Json::Bounds bounds{.perByte = 0, .slack = slack};
            ASSERT_EQ(Json::outline(text, bounds, {}).accepted, Json::parse(text, bounds).has_value())
                << text << " at " << slack;
        }
    }
    const std::size_t size = 1u << 20;
    for (const std::string& text : {test::listFilledTo(R"({"a":[)", "[],", "]}", size), test::listFilledTo(R"({"a":[)", "0,", "]}", size),
                                     test::listFilledTo(R"({"a":[)", R"({"k":1},)", "]}", size),
                                     R"({"markdown":")" + std::string(size, 'x') + R"("})"}) {
        EXPECT_EQ(Json::outline(text, {}, {}).accepted, Json::parse(text).has_value()) << text.substr(0, 20);
    }
}

TEST(JsonScanTest, GivesTheTopLevelMembersAsTheyStand) {
    const std::string_view names[] = {"method", "id", "params", "absent"};
    const struct {
        std::string text;
        Members expected;
    } cases[] = {
        {R"({"id":1,"method":"ping"})", {R"("ping")", "1", std::nullopt, std::nullopt}},
        // the last of a repeated name, as the parse keeps it; names inside values are not members
        {R"({"id":1,"params":{"id":2,"method":"inner"},"id":"two"})",
         {std::nullopt, R"("two")", R"({"id":2,"method":"inner"})", std::nullopt}},
        {R"( { "method" : [ 1 , { } ] , "id" : null } )", {"[ 1 , { } ]", "null", std::nullopt, std::nullopt}},
        {R"({"met\u0068od":"x","i\u0064":{}})", {R"("x")", "{}", std::nullopt, std::nullopt}},
        {R"({"params":"a \"quoted\" text","id":-1.5e3})", {std::nullopt, "-1.5e3", R"("a \"quoted\" text")", std::nullopt}},
        {R"([{"id":1}])", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {R"({"id":1,"method":"ping"} x)", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json::outline(c.text, {}, names).members, c.expected) << c.text;
    }
    const Json::Outline outline = Json::outline(R"({"params":{"b":[1,"\u00e9"]}})", {}, names);
    ASSERT_TRUE(outline.members[2]);
    EXPECT_EQ(Json::parseOutlined(*outline.members[2]), json::parse(R"({"b":[1,"é"]})"));
}

}  // namespace
}  // namespace nivlet::json_scan_test
