#include <gtest/gtest.h>

#include <string_view>

#include "platform/SHA256.h"
#include "platform/Text.h"
#include "platform/UUID.h"

namespace nivlet::basics_test {
namespace {

TEST(UUIDTest, ReadsEitherCaseAndWritesUpperCase) {
    const auto id = UUID::parse("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->string(), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    for (const char* bad : {"", "0a1b2c3d4e5f6789abcdef0123456789", "0a1b2c3d-4e5f-6789-abcd-ef012345678g",
                            "0a1b2c3d-4e5f-6789-abcd-ef01234567890"})
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    const UUID a = UUID::random(), b = UUID::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.string()[14], '4');
    EXPECT_EQ(UUID::parse(a.string()), a);
}

TEST(SHA256Test, KnownVectors) {
    EXPECT_EQ(hexPairs(SHA256::of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexPairs(SHA256::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TextTest, UTF16SlicesNeverSplitASurrogatePair) {
    const std::string text = "a\xF0\x9F\x98\x80" "b";  // a 😀 b: units a, hi, lo, b
    EXPECT_EQ(Text::utf16Length(text), 4u);
    EXPECT_EQ(Text::utf16Slice(text, 0, 1), "a");
    EXPECT_EQ(Text::utf16Slice(text, 1, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Text::utf16Slice(text, 2, 2), "\xF0\x9F\x98\x80" "b");  // start inside the pair moves back
    EXPECT_EQ(Text::utf16Slice(text, 0, 2), "a");                      // end inside the pair moves back
    EXPECT_EQ(Text::utf16Slice(text, 3, 100), "b");
    EXPECT_EQ(Text::utf16Slice(text, 9, 1), "");
    EXPECT_TRUE(Text::isValidUTF8(text));
    EXPECT_FALSE(Text::isValidUTF8("\xED\xA0\x80"));  // an encoded surrogate
}

// Bytes that are not UTF-8 (a file name in Latin-1, a cut or forbidden sequence) are written
// as escapes, each byte once; well-formed text stays as it is.
TEST(TextTest, EscapesBytesThatAreNotUTF8) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"caf\u00e9.md", "caf\u00e9.md"},
        {"caf\xe9.md", "caf\\xE9.md"},
        {"a\xff\xfe", "a\\xFF\\xFE"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"\xe2\x82\xac\xe2\x82(", "\xe2\x82\xac\\xE2\\x82("},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::withBytesEscaped(c.in), c.out) << c.in;
}

// NFC composes, reorders combining marks and leaves composed text alone; text that is not
// well-formed UTF-8 comes back well-formed, its bad bytes replaced.
TEST(TextTest, NfcComposesAndRepairs) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\u00e9", "caf\u00e9"},
        {"cafe\u0301", "caf\u00e9"},
        {"\u1100\u1161\u11a8", "\uac01"},
        {"a\u0323\u0302", "\u1ead"},
        {"a\u0302\u0323", "\u1ead"},
        {"\u212b ngstr\u00f6m", "\u00c5 ngstr\u00f6m"},
        {"x\xff\xfey", "x\ufffd\ufffdy"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::nfc(c.in), c.out) << c.in;
        EXPECT_TRUE(Text::canonicallyEqual(c.in, c.out)) << c.in;
    }
}

}  // namespace
}  // namespace nivlet::basics_test
