/*
 * Pins down how the JSON wrapper writes, what it refuses to parse and how its typed readers fail.
 * A table of short texts runs through both the plain and the ordered parser, then large inputs
 * probe the limit that ties tree size to text size, which the ordered parser does not apply. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"
#include "support/RepeatedText.h"

namespace nivlet::json_test {
namespace {

TEST(JsonTest, WritesCompactWithSlashesAndFallsBackOnInvalidText) {
    EXPECT_EQ(Json::write(json{{"path", "/tmp/a b"}}), R"({"path":"/tmp/a b"})");
    // 0xff and 0xfe never occur in UTF-8, so the whole document falls back to an empty object, key
    // included.
    EXPECT_EQ(Json::write(json{{"bad", std::string("\xff\xfe")}}), "{}");
    // Insertion order must survive here: plain json would sort its keys and write "a" before "z".
    ordered_json record;
    record["z"] = 1;
    record["a"] = 2;
    EXPECT_EQ(Json::write(record), R"({"z":1,"a":2})");
}

TEST(JsonTest, ParseRefusesWhatOutsideInputMustNotBe) {
    // This lies far past maxDepth, while the row with exactly maxDepth brackets sits on the limit
    // and must pass.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {R"({"a":[1,2,{"b":null}]})", true},
        {"  42 ", true},
        {"{", false},
        {"{} {}", false},
        {"\"\xc3\x28\"", false},
        {deep, false},
        {std::string(Json::maxDepth, '[') + std::string(Json::maxDepth, ']'), true},
        {R"({"s":"[[[[[[ not nesting"})", true},
        {std::string(R"({"id":1,"method":"ping"})") + '\0' + "garbage", false},
        {std::string(R"({"id":1})") + '\0', false},
        {"{\"a\":1} \n\t", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json::parse(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
        EXPECT_EQ(Json::parseOrdered(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
    }
}

// The tree of outside text stays within a small multiple of the text: text that only a far
// larger tree could hold is refused, while long strings, the bulk of real requests, pass.
TEST(JsonTest, ParseBoundsTheTreeByTheTextsSize) {
    const std::size_t size = 1u << 20;
    // A few bytes of text per element cost a whole value in the tree, so these three lists outgrow
    // a bound that one long string stays within.
    EXPECT_FALSE(Json::parse(test::listFilledTo(R"({"a":[)", "[],", "]}", size)));
    EXPECT_FALSE(Json::parse(test::listFilledTo(R"({"a":[)", "0,", "]}", size)));
    EXPECT_FALSE(Json::parse(test::listFilledTo(R"({"a":[)", R"({"k":1},)", "]}", size)));
    EXPECT_TRUE(Json::parse(R"({"markdown":")" + std::string(size, 'x') + R"("})"));
    EXPECT_TRUE(Json::parse(test::listFilledTo(R"({"edits":[)", R"({"block":"b12","action":"replace","markdown":"a line"},)", "]}",
                                     55'000)));  // a thousand edits
    // Stored records are the system's own: no bound but the nesting.
    EXPECT_TRUE(Json::parseOrdered(test::listFilledTo(R"({"a":[)", "0,", "]}", size / 4)));

    const Json::Bounds objects{.objectOnly = true};
    EXPECT_TRUE(Json::parse("{}", objects));
    EXPECT_FALSE(Json::parse("[],[]", objects));
    // 42 is valid JSON by itself, so only objectOnly refuses it.
    EXPECT_FALSE(Json::parse("42", objects));
    EXPECT_TRUE(Json::parse(R"({"a":[1]})", objects));
    // An object holding an array holding an array nests three deep, one past the bound.
    EXPECT_FALSE(Json::parse(R"({"a":[[]]})", Json::Bounds{.depth = 2}));
}

TEST(JsonTest, StrictReadersNameTheKeyAndRefuseWrongTypes) {
    const ordered_json object = ordered_json::parse(R"({"n":3,"f":1.5,"s":"x","b":true,"z":null})");
    EXPECT_EQ(Json::requiredInt(object, "n"), 3);
    EXPECT_DOUBLE_EQ(Json::requiredDouble(object, "n"), 3.0);
    EXPECT_EQ(Json::optionalString(object, "z"), std::nullopt);
    EXPECT_EQ(Json::optionalString(object, "missing"), std::nullopt);
    EXPECT_THROW(Json::requiredInt(object, "f"), DecodingError);
    // An integer written with a zero fraction is that integer; past the 64-bit range it is not.
    const ordered_json numbers = ordered_json::parse(R"({"a":7.0,"b":-2.0,"c":1e3,"d":9.3e18,"e":1e300})");
    // 1e3 reads as 1000, while 9.3e18 is just past the signed 64-bit maximum of about 9.22e18.
    EXPECT_EQ(Json::requiredInt(numbers, "a"), 7);
    EXPECT_EQ(Json::requiredInt(numbers, "b"), -2);
    EXPECT_EQ(Json::requiredInt(numbers, "c"), 1000);
    EXPECT_THROW(Json::requiredInt(numbers, "d"), DecodingError);
    EXPECT_THROW(Json::requiredInt(numbers, "e"), DecodingError);
    EXPECT_THROW(Json::requiredString(object, "b"), DecodingError);
    try {
        // Reaching FAIL means nothing was thrown; the try block lets the message be compared as
        // well as the type.
        Json::requiredString(object, "missing");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "No value associated with key \"missing\".");
    }
}

}  // namespace
}  // namespace nivlet::json_test
