#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"

namespace nivlet {
namespace {

TEST(JsonTest, WritesCompactWithSlashesAndFallsBackOnInvalidText) {
    EXPECT_EQ(Json::write(json{{"path", "/tmp/a b"}}), R"({"path":"/tmp/a b"})");
    EXPECT_EQ(Json::write(json{{"bad", std::string("\xff\xfe")}}), "{}");
    ordered_json record;
    record["z"] = 1;
    record["a"] = 2;
    EXPECT_EQ(Json::write(record), R"({"z":1,"a":2})");
}

TEST(JsonTest, ParseRefusesWhatOutsideInputMustNotBe) {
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
    };
    for (const auto& c : cases) EXPECT_EQ(Json::parse(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
}

TEST(JsonTest, StrictReadersNameTheKeyAndRefuseWrongTypes) {
    const ordered_json object = ordered_json::parse(R"({"n":3,"f":1.5,"s":"x","b":true,"z":null})");
    EXPECT_EQ(Json::requiredInt(object, "n"), 3);
    EXPECT_DOUBLE_EQ(Json::requiredDouble(object, "n"), 3.0);
    EXPECT_EQ(Json::optionalString(object, "z"), std::nullopt);
    EXPECT_EQ(Json::optionalString(object, "missing"), std::nullopt);
    EXPECT_THROW(Json::requiredInt(object, "f"), DecodingError);
    EXPECT_THROW(Json::requiredString(object, "b"), DecodingError);
    try {
        Json::requiredString(object, "missing");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "No value associated with key \"missing\".");
    }
}

}  // namespace
}  // namespace nivlet
