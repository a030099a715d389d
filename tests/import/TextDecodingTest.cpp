#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "import/TextDecoding.h"
#include "platform/Text.h"
#include "system/EnvironmentGuard.h"

namespace nivlet::text_decoding_test {
namespace {

using namespace std::string_literals;

struct DecodingCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;  // nothing: not decodable
};

TEST(TextDecoding, DecodesEachEncodingByItsRule) {
    const DecodingCase cases[] = {
        {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC", "café €"},
        {"empty", "", ""},
        {"utf-16 le with mark", "\xFF\xFE" "c\0a\0f\0\xE9\0"s, "café"},
        {"utf-16 be with mark", "\xFE\xFF" "\0c\0a\0f\0\xE9"s, "café"},
        {"utf-16 surrogate pair", "\xFF\xFE" "\x3D\xD8\x00\xDE"s, "\U0001F600"},
        {"utf-16 odd length", "\xFF\xFE" "c\0a"s, std::nullopt},
        {"utf-16 lone surrogate", "\xFF\xFE" "\x00\xDC" "a\0"s, std::nullopt},
        {"utf-32 le with mark", "\xFF\xFE\0\0" "h\0\0\0" "\xE9\0\0\0"s, "hé"},
        {"utf-32 be with mark", "\0\0\xFE\xFF" "\0\0\0h" "\0\x01\xF6\0"s, "h\U0001F600"},
        // FF FE 00 00 is read as UTF-32 even when it was UTF-16 starting with a NUL.
        {"utf-32 mark wins over utf-16", "\xFF\xFE\0\0" "a\0"s, std::nullopt},
        {"utf-32 beyond unicode", "\xFF\xFE\0\0" "\0\0\x11\0"s, std::nullopt},
        // One bad scalar, no good one: Windows-1252 (E9 is é).
        {"latin-1 é", "caf\xE9", "café"},
        {"windows-1252 quotes and euro", "\x93quoted\x94 \x80 5 \x96 6", "\u201Cquoted\u201D \u20AC 5 \u2013 6"},
        // 0x81 is undefined in Windows-1252: ISO Latin-1 keeps it as U+0081.
        {"latin-1 fallback", "a\x81\xE9", "a\u0081é"},
        // A stray byte among two good non-ASCII characters stays UTF-8 with one U+FFFD ...
        {"utf-8 one bad byte", "na\xC3\xAFve \xFF caf\xC3\xA9", "naïve \uFFFD café"},
        // ... but with only one good character it is Windows-1252.
        {"utf-8 one bad byte one good", "na\xC3\xAFve \xFF", "naÃ¯ve ÿ"},
        // A truncated three-byte sequence is one maximal subpart: one replacement.
        {"maximal subpart", "\xE2\x82 \xC3\xA9\xC3\xA9", "\uFFFD éé"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Importer::decodeText(c.bytes), c.text) << c.name;
    }
}

// A file name is decoded for a title as the locale's character set reads it, else as
// Windows-1252, else as Latin-1; never as UTF-16 after a mark, as a file's text may be.
TEST(TextDecoding, NamesDecodeAsTheLocaleReadsThem) {
    EnvironmentGuard environment;
    environment.set("LC_ALL", "C.UTF-8");
    const std::pair<std::string, std::string> names[] = {
        {"r\xE9sum\xE9", "résumé"},
        {"\x93quoted\x94 \xA4", "\u201Cquoted\u201D \u00A4"},
        {"a\x81\xE9", "a\u0081é"},
        {"caf\xC3\xA9", "café"},
        {"\xFF\xFE" "a\0"s, "ÿþa\0"s},
    };
    for (const auto& [bytes, text] : names) EXPECT_EQ(Importer::decodeName(bytes), text) << text;

    // Latin-9, whose A4 is the euro sign; KOI8-R named by LC_CTYPE when LC_ALL is empty.
    environment.set("LC_ALL", "fr_FR.ISO-8859-15");
    EXPECT_EQ(Importer::decodeName("\xA4 r\xE9sum\xE9"), "€ résumé");
    environment.set("LC_ALL", "");
    environment.set("LC_CTYPE", "ru_RU.KOI8-R");
    EXPECT_EQ(Importer::decodeName("\xF0\xD2\xC9\xD7\xC5\xD4"), "Привет");
    // A locale that names no character set, or one ICU does not know, says nothing.
    for (const char* locale : {"de_DE@euro", "xx_XX.NOSUCHSET", "C"}) {
        environment.set("LC_CTYPE", locale);
        EXPECT_EQ(Importer::decodeName("\xA4 r\xE9sum\xE9"), "¤ résumé") << locale;
    }
    // A byte the locale's set lacks falls back too: 0x81 is not in Shift JIS alone.
    environment.set("LC_CTYPE", "ja_JP.SJIS");
    EXPECT_EQ(Importer::decodeName("a\x81"), "a\u0081");
}

// Whatever the bytes, the text is valid UTF-8, and valid UTF-8 comes back unchanged.
TEST(TextDecoding, AnyBytesGiveValidText) {
    std::mt19937 random(26);
    const std::string pieces[] = {"a", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xFE", "\x80",
                                  "\xC3", "\xED\xA0\x80", "\0", "\xEF\xBF\xBD"};
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) bytes += pieces[random() % std::size(pieces)];
        const auto text = Importer::decodeText(bytes);
        if (text) {
            EXPECT_TRUE(Text::isValidUTF8(*text)) << bytes;
        }
        if (Text::isValidUTF8(bytes)) {
            EXPECT_EQ(text, bytes);
        }
    }
}

TEST(TextDecoding, TellsBinaryFromText) {
    EXPECT_TRUE(Importer::looksBinary("\x7F" "ELF\x02\x01\x01\0\0\0"s));
    EXPECT_TRUE(Importer::looksBinary("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s));
    EXPECT_FALSE(Importer::looksBinary("plain text\n"));
    EXPECT_FALSE(Importer::looksBinary("\xFF\xFE" "a\0"s));            // UTF-16 with its mark
    EXPECT_FALSE(Importer::looksBinary(std::string(8192, 'a') + '\0'));  // past the probe
    EXPECT_TRUE(Importer::looksBinary(std::string(8191, 'a') + '\0'));
}

}  // namespace
}  // namespace nivlet::text_decoding_test
