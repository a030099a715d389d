#include "citations/SecretScan.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/regex.h>

#include "platform/Text.h"
#include "support/TempFolder.h"
#include "system/Subprocess.h"
#include "support/RepeatedText.h"
#include "support/SecretHits.h"

namespace nivlet::secret_scan_test {
namespace {

using test::repeated;

using SecretScan::Hit;

// Key material is made here, by the tools that make real keys, so no key lives in the
// repository and every armour line is the one those tools really write.
std::string generated(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& file) {
    auto output = Subprocess::run(program, arguments, std::nullopt, std::nullopt, {}, 60);
    EXPECT_EQ(output.status, 0) << program;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Vector {
    std::string text;
    std::vector<std::string> kinds;
};

TEST(SecretScanTest, FindsEveryKindInItsTableOrderAndNothingInNearMisses) {
    const std::string alnum36 = repeated("aB3", 12);
    const std::vector<Vector> table = {
        {"", {}},
        {"plain words, a URL https://example.org/a:b and nothing else", {}},
        // The vendor's documentation example key, and its temporary-key form.
        {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", {"AWS key"}},
        {"ASIAIOSFODNN7EXAMPLE", {"AWS key"}},
        {"AKIAIOSFODNN7EXAMPLEX", {}},  // one character too long: no closing boundary
        {"AKIAiosfodnn7example", {}},
        {"ghp_" + alnum36, {"GitHub token"}},
        {"gho_" + alnum36, {"GitHub token"}},
        {"ghu_" + alnum36, {"GitHub token"}},
        {"ghs_" + alnum36, {"GitHub token"}},
        {"ghr_" + alnum36, {"GitHub token"}},
        {"ghp_" + alnum36.substr(1), {}},
        {"github_pat_" + repeated("A_1", 8), {"GitHub token"}},
        {"sk-ant-api03-" + repeated("x", 20), {"Anthropic key"}},
        {"sk-ant-" + repeated("Ab_-", 8), {"Anthropic key", "OpenAI key"}},
        {"sk-" + repeated("a", 32), {"OpenAI key"}},
        {"sk-proj-" + repeated("Z9", 16), {"OpenAI key"}},
        {"sk-" + repeated("a", 31), {}},
        {"xoxb-1234567890", {"Slack token"}},
        {"xoxp-1-2-3-abcdef", {"Slack token"}},
        {"xoxa-abcdefghij", {"Slack token"}},
        {"xoxr-abcdefghij", {"Slack token"}},
        {"xoxs-abcdefghij", {"Slack token"}},
        {"xoxe-abcdefghij", {"Slack token"}},
        {"xoxq-abcdefghij", {}},
        {"AIza" + repeated("Sy-_9", 7), {"Google key"}},
        {"AIza" + repeated("Sy-_9", 7) + "x", {}},
        {"sk_live_" + repeated("4eC39HqLyjWDarjt", 1), {"Stripe key"}},
        {"rk_live_" + repeated("a1", 10), {"Stripe key"}},
        {"sk_test_" + repeated("a1", 10), {}},
        {"-----BEGIN PRIVATE KEY-----", {"Private key"}},
        {"-----BEGIN PUBLIC KEY-----", {}},
        // The sample token of the JWT introduction pages.
        {"eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ."
         "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
         {"JSON web token"}},
        {"eyJhbGciOiJIUzI1NiJ9.notajwtpart.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV", {}},
        {R"(password = "correcthorse1")", {"Password or token"}},
        {R"(password = "correcthors")", {}},  // 11 characters
        {R"("API-KEY": 'abcdefghijkl')", {"Password or token"}},
        {R"(client_secret='abcdefghijkl")", {"Password or token"}},
        {R"(Auth_Token:"abcdefghijklmnop")", {"Password or token"}},
        {R"(password = "correct horse battery")", {}},
        {R"(password = correcthorsebattery)", {}},
        {R"(mypassword = "correcthorsebattery")", {}},
        {"postgres://reader:s3cret@db.example.org/library", {"Password in a URL"}},
        {"https://reader:hunt2@example.org", {}},
        {"https://reader:hunt22@example.org", {"Password in a URL"}},
        {"https://user@example.org/a:b@c", {}},
        // The armour of an OpenPGP secret key.
        {"-----BEGIN PGP PRIVATE KEY BLOCK-----", {"Private key"}},
        {"-----BEGIN PGP PUBLIC KEY BLOCK-----", {}},
        {"glpat-" + repeated("xY3_-", 4), {"GitLab token"}},
        {"glpat-" + repeated("xY3_-", 3), {}},
        {"https://hooks.slack.com/services/T0AB1CD2E/B0FG3HI4J/" + repeated("aB3d", 6), {"Slack webhook"}},
        {"https://hooks.slack.com/services/T0AB1CD2E/B0FG3HI4J/", {}},
        {"npm_" + alnum36, {"npm token"}},
        {"npm_" + alnum36 + "x", {}},
        {"pypi-AgEIcHlwaS5vcmc" + repeated("CJDY2ZTE0_", 5), {"PyPI token"}},
        {"pypi-" + repeated("CJDY2ZTE0_", 5), {}},
    };
    for (const Vector& row : table) EXPECT_EQ(SecretScan::kinds(row.text), row.kinds) << row.text;
}

// Assignments as configuration and code write them. A keyword may end a longer name, and a
// value need not be quoted when it fills the rest of its line; what reads as an expression, a
// reference to a variable or a placeholder is no credential.
TEST(SecretScanTest, FindsPasswordsAssignedInConfigurationAndPassesCode) {
    const std::vector<Vector> table = {
        {R"(DB_PASSWORD="correct-horse-7")", {"Password or token"}},
        {R"(aws_secret_access_key = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY")", {"Password or token"}},
        {"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", {"Password or token"}},
        {"password: hunter2hunter2", {"Password or token"}},
        {"  password: hunter2hunter2   # set by ops\r\nnext: 1", {"Password or token"}},
        {"spring.datasource.password=s3cret-Passw0rd", {"Password or token"}},
        {"export DB_PASSWORD=hunter22", {"Password or token"}},
        {"SECRET_KEY=django-insecure-7x2k9p", {"Password or token"}},
        {"//registry.npmjs.org/:_authToken=abc123def456", {"Password or token"}},
        {"password = pypi-token-value-1", {"Password or token"}},
        {R"({"auth": "cmVhZGVyOnMzY3JldC10b2tlbjE="})", {"Password or token"}},
        {R"(password := "correcthorse1")", {"Password or token"}},
        {R"('password' => 'correcthorse1',)", {"Password or token"}},
        {"kubernetes:\n  password: c2VjcmV0MTIzNA==", {"Password or token"}},
        // Code, references, placeholders and prose.
        {"password = hunter2", {}},  // seven characters
        {"password = correcthorsebattery", {}},  // no digit: a name as often as a password
        {"password = settings.DATABASE_PASSWORD", {}},
        {R"(password = os.environ["DB_PASSWORD1"])", {}},
        {"password = getpass.getpass(prompt2)", {}},
        {"password: ${DB_PASSWORD_2}", {}},
        {"password: ********", {}},
        {"password: <your-password-1>", {}},
        {"secret: {{ vault_secret_1 }}", {}},
        {"password=password1, user=admin1", {}},
        {"The password: hunter22 works until noon.", {}},
        {"password:\n  hunter2hunter2", {}},
        {"DB_PASSWORD_FILE=/run/secrets/db1", {}},
        {"mypassword=hunter2hunter2", {}},
        {"author: Ann Example 2024", {}},
        {"auths: registry-1.docker.io", {}},
        {"password_length = 12345678", {}},
        {"if (password == 12345678901)", {}},
    };
    for (const Vector& row : table) EXPECT_EQ(SecretScan::kinds(row.text), row.kinds) << row.text;
}

const std::string kelvin = "\xE2\x84\xAA";  // the Kelvin sign, which folds to "k"

// The table's patterns, compiled once.
const std::vector<std::unique_ptr<icu::RegexPattern>>& plainPatterns() {
    static const std::vector<std::unique_ptr<icu::RegexPattern>> compiled = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> list;
        for (const std::string& pattern : SecretScan::patterns()) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            list.emplace_back(icu::RegexPattern::compile(Text::toUTF16(pattern), 0, where, status));
        }
        return list;
    }();
    return compiled;
}

// What each pattern of the table finds searching the whole text, with no quick test in front.
std::vector<Hit> searchedHits(const std::string& text) {
    const icu::UnicodeString units = Text::toUTF16(text);
    const std::vector<std::string> names = SecretScan::kindNames();
    std::set<std::pair<std::int64_t, std::string>> found;
    for (std::size_t k = 0; k < plainPatterns().size(); ++k) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexMatcher> matcher(plainPatterns()[k]->matcher(units, status));
        while (U_SUCCESS(status) && matcher->find(status)) {
            const int32_t start = matcher->start(status);
            std::int64_t line = 1;
            for (int32_t i = 0; i < start; ++i) line += units.charAt(i) == u'\n';
            found.emplace(line, names[k]);
        }
    }
    std::vector<Hit> list;
    for (const auto& [line, kind] : found) list.push_back({kind, line});
    return list;
}

// The password keywords in every spelling that full case folding reads as them: capitals, the
// sharp s and its capital for "ss", the long s, the Kelvin sign, ligatures; beside them
// near misses that fold to ASCII letters and something more (the dotted capital I, "ẗ").
TEST(SecretScanTest, FindsPasswordKeywordsInEverySpellingCaseFoldingMatches) {
    const std::string value = R"( = "correcthorse1")";
    const std::vector<Vector> table = {
        {"paßword" + value, {"Password or token"}},
        {"PAẞWORD" + value, {"Password or token"}},
        {"paſſwd" + value, {"Password or token"}},
        {"ſecret" + value, {"Password or token"}},
        {"api_Key" + value, {"Password or token"}},
        {"auth-to" + kelvin + "en" + value, {"Password or token"}},
        {"API_KEY" + value, {"Password or token"}},
        {"CLIENT_SECRET" + value, {"Password or token"}},
        {"apİ_key" + value, {}},
        {"secreẗ" + value, {}},
        {"pass word" + value, {}},
    };
    for (const Vector& row : table) {
        EXPECT_EQ(SecretScan::kinds(row.text), row.kinds) << row.text;
        EXPECT_EQ(SecretScan::hits(row.text), searchedHits(row.text)) << row.text;
    }
}

// Random texts made of the keywords spelt every way, assignments, credentials and noise: the
// scanner, which runs each pattern only where its quick test says a match may begin, finds
// exactly what the plain patterns find.
TEST(SecretScanTest, FindsWhatThePlainPatternsFindInRandomTexts) {
    const std::vector<std::string> keywords = {"password", "passwd", "secret", "api_key", "apikey", "api-key",
                                               "access_token", "auth-token", "client_secret", "clientsecret",
                                               "secret_access_key", "secret-key", "auth"};
    // Each letter may be written as any of these; "ss" and "st" also as one character.
    const std::vector<std::pair<std::string, std::vector<std::string>>> spellings = {
        {"ss", {"ß", "ẞ", "SS", "ſs"}}, {"st", {"ﬅ", "ﬆ", "St"}}, {"s", {"S", "ſ"}}, {"k", {"K", kelvin}},
        {"i", {"I", "İ", "ı"}},          {"t", {"T", "ẗ"}},          {"a", {"A", "ª"}}, {"p", {"P"}},
        {"c", {"C"}},                    {"e", {"E", "é"}},          {"w", {"W", "ẘ"}}, {"_", {"-", ""}},
    };
    const std::vector<std::string> between = {"=", " = ", ":", "\t:\t", "\": ", "' =", " ", "==", ":=", " => "};
    const std::vector<std::string> values = {"\"correcthorse1\"", "'abcdefghijkl'", "\"short\"", "\"abcdefghijklm'",
                                             "\"with space here\"", "abcdefghijklmn", "hunter2hunter2",
                                             "s3cret=\r\n", "ab1 # c", "x$1234567", "hunter22 more"};
    const std::vector<std::string> noise = {"", " ", "\n", "my", "x ", "é ", "😀", "ß", "İ", "AKIAIOSFODNN7EXAMPLE ",
                                            "https://reader:s3cret1@example.org ", "sk-" + repeated("a", 32) + " ",
                                            "DB_", "x.", "\u200B", "-"};
    std::mt19937 random(20261217);
    const auto pick = [&](const auto& list) -> const auto& {
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
    };
    const auto spelt = [&](const std::string& keyword) {
        std::string out;
        for (std::size_t at = 0; at < keyword.size();) {
            bool replaced = false;
            for (const auto& [letters, forms] : spellings) {
                if (keyword.compare(at, letters.size(), letters) != 0) continue;
                if (random() % 3 == 0) {
                    out += pick(forms);
                    at += letters.size();
                    replaced = true;
                }
                break;
            }
            if (!replaced) out += keyword[at++];
        }
        return out;
    };
    int mismatches = 0, found = 0;
    for (int round = 0; round < 20'000 && mismatches < 5; ++round) {
        std::string text;
        for (int piece = 0, pieces = 1 + static_cast<int>(random() % 3); piece < pieces; ++piece)
            text += pick(noise) + spelt(pick(keywords)) + pick(between) + pick(values) + pick(noise);
        const std::vector<Hit> expected = searchedHits(text);
        found += !expected.empty();
        if (SecretScan::hits(text) != expected) {
            ++mismatches;
            ADD_FAILURE() << "differs from the plain patterns on: " << text;
        }
    }
    EXPECT_GT(found, 2'000);  // the texts do reach the patterns
}

// A pattern's word boundary reads through combining marks and format characters to the
// character before them, so what stands before a pattern's first character is any character,
// followed by any run of those: the scanner finds what the plain patterns find after each.
TEST(SecretScanTest, FindsWhatThePlainPatternsFindAfterMarksAndFormatCharacters) {
    const std::string alnum36 = repeated("aB3", 12);
    const std::vector<std::string> credentials = {
        "AKIAIOSFODNN7EXAMPLE",
        "ghp_" + alnum36,
        "sk-ant-api03-" + repeated("x", 20),
        "sk-" + repeated("a", 32),
        "xoxb-1234567890",
        "AIza" + repeated("Sy-_9", 7),
        "sk_live_4eC39HqLyjWDarjt",
        "-----BEGIN PRIVATE KEY-----",
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV",
        R"(password = "correcthorse1")",
        R"(ſecret: 'abcdefghijkl')",
        "https://admin:hunter2hunter2@db.example.com",
        "git+ssh://reader:s3cret1@example.org",
        "x.y-z://reader:s3cret1@example.org",
        "DB_PASSWORD=hunter2hunter2",
        "_authToken=npm_" + alnum36,
        "glpat-" + repeated("xY3_-", 4),
        "hooks.slack.com/services/T0AB1CD2E/B0FG3HI4J/" + repeated("aB3d", 6),
        "pypi-AgEIcHlwaS5vcmc" + repeated("CJDY2ZTE0_", 5),
        "-----BEGIN PGP PRIVATE KEY BLOCK-----",
    };
    // The start of the text, then characters of each kind a boundary can meet: blanks, line
    // ends, letters and digits of one to four bytes, connector and other punctuation, the
    // scheme's own punctuation, symbols and emoji, bytes that are not UTF-8.
    const std::vector<std::string> bases = {"",  " ",  "\n", "a",  "é", "中", "𝐀", "7", "٣", "_",
                                            "‿", "+",  ".",  "-",  ":", "✅", "😀", "\xff"};
    // What a boundary reads through: nonspacing, enclosing and spacing marks, variation
    // selectors (in and beyond the basic plane), an emoji modifier, and format characters.
    const std::vector<std::string> through = {
        "\u0301", "\u20DD", "\u0903", "\uFE0F", "\U000E0100", "\U0001F3FB", "\u200B", "\u200C",
        "\u200D", "\u2060", "\uFEFF", "\u00AD", "\u200E", "\u0600", "\U000E0041",
    };
    // Runs of two: each of them followed by one of each kind (a mark, a selector beyond the basic
    // plane, a format character in and beyond it).
    const std::vector<std::string> second = {"\u0301", "\U000E0100", "\u200D", "\U000E0041"};
    std::vector<std::string> before;
    for (const std::string& base : bases) {
        before.push_back(base);
        for (const std::string& first : through) {
            before.push_back(base + first);
            for (const std::string& next : second) before.push_back(base + first + next);
        }
    }
    int mismatches = 0;
    for (const std::string& credential : credentials) {
        for (const std::string& prefix : before) {
            const std::string text = prefix + credential;
            if (SecretScan::hits(text) != searchedHits(text) && ++mismatches <= 5)
                ADD_FAILURE() << "differs from the plain patterns on: " << text;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The texts that were skipped.
    EXPECT_EQ(SecretScan::kinds("✅️https://admin:hunter2hunter2@db.example.com"),
              std::vector<std::string>{"Password in a URL"});
    EXPECT_EQ(SecretScan::kinds(" \u0301https://admin:hunter2hunter2@db.example.com"),
              std::vector<std::string>{"Password in a URL"});
}

TEST(SecretScanTest, FindsPrivateKeysAsTheKeyToolsWriteThem) {
    const test::TempFolder folder;
    const auto key = [&](const std::string& name) { return (folder.path() / name).string(); };
    const std::filesystem::path openssl = "/usr/bin/openssl", sshKeygen = "/usr/bin/ssh-keygen";
    const std::vector<std::string> keys = {
        generated(openssl, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key("rsa")},
                  key("rsa")),
        generated(openssl, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key("ec")},
                  key("ec")),
        generated(openssl, {"genpkey", "-algorithm", "ED25519", "-out", key("ed")}, key("ed")),
        generated(openssl, {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key("sec1")}, key("sec1")),
        generated(openssl,
                  {"pkcs8", "-topk8", "-in", key("ed"), "-passout", "pass:test-only", "-out", key("encrypted")},
                  key("encrypted")),
        generated(sshKeygen, {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", key("ssh")}, key("ssh")),
    };
    for (const std::string& pem : keys) {
        ASSERT_FALSE(pem.empty());
        EXPECT_EQ(SecretScan::hits("config:\n" + pem), (std::vector<Hit>{{"Private key", 2}})) << pem.substr(0, 40);
    }
    // The public halves are no secret.
    const std::string publicKey =
        generated(openssl, {"pkey", "-in", key("rsa"), "-pubout", "-out", key("rsa.pub")}, key("rsa.pub"));
    EXPECT_TRUE(SecretScan::kinds(publicKey).empty());
    std::ifstream sshPublic(key("ssh") + ".pub");
    std::string sshPublicText((std::istreambuf_iterator<char>(sshPublic)), {});
    EXPECT_TRUE(SecretScan::kinds(sshPublicText).empty());
}

TEST(SecretScanTest, CountsLinesByLineFeedsAndOrdersHits) {
    const std::string aws = "AKIAIOSFODNN7EXAMPLE", openAI = "sk-" + repeated("q", 40);
    EXPECT_EQ(SecretScan::hits(aws + " " + aws), (std::vector<Hit>{{"AWS key", 1}}));
    EXPECT_EQ(SecretScan::hits("x\n" + aws + "\n\n\n" + aws), (std::vector<Hit>{{"AWS key", 2}, {"AWS key", 5}}));
    EXPECT_EQ(SecretScan::kinds("x\n" + aws + "\n\n\n" + aws), (std::vector<std::string>{"AWS key"}));

    EXPECT_EQ(SecretScan::kinds(openAI + "\n\n" + aws), (std::vector<std::string>{"OpenAI key", "AWS key"}));
    EXPECT_EQ(SecretScan::kinds(openAI + " " + aws), (std::vector<std::string>{"AWS key", "OpenAI key"}));
    // Code-point order: capital W before small n.
    EXPECT_EQ(SecretScan::hits(aws + " sk-ant-" + repeated("k", 40)),
              (std::vector<Hit>{{"AWS key", 1}, {"Anthropic key", 1}, {"OpenAI key", 1}}));

    EXPECT_EQ(SecretScan::hits(aws + "\r\nx"), (std::vector<Hit>{{"AWS key", 1}}));
    EXPECT_EQ(SecretScan::hits("x\r\n" + aws), (std::vector<Hit>{{"AWS key", 2}}));
    EXPECT_EQ(SecretScan::hits("x\ry\r" + aws + "\r" + aws), (std::vector<Hit>{{"AWS key", 1}}));
    // Lines count the same past text that is not ASCII, or not even UTF-8.
    EXPECT_EQ(SecretScan::hits("héllo 😀\n\xff\xfe\n" + aws), (std::vector<Hit>{{"AWS key", 3}}));
}

TEST(SecretScanTest, KindNamesAreThoseOfTheTable) {
    EXPECT_EQ(SecretScan::kindNames(),
              (std::vector<std::string>{"AWS key", "GitHub token", "Anthropic key", "OpenAI key", "Slack token",
                                        "Google key", "Stripe key", "Private key", "JSON web token",
                                        "Password or token", "Password in a URL", "GitLab token", "Slack webhook",
                                        "npm token", "PyPI token"}));
}

// A try of a pattern that meets a long run of the characters it takes must neither stop the
// tries after it nor cost time for every start inside the run: the token after the run is
// found, on its own line, and nothing is made up on the run's line.
TEST(SecretScanTest, FindsATokenAfterALongRunOfItsOwnCharacters) {
    const std::string token =
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV";
    for (const std::string& run : {repeated("eyJ-", 100'000), "eyJ" + repeated("A", 300'000),
                                   "x " + repeated("eyJ-", 50'000) + "eyJ", repeated("-eyJ_", 80'000)}) {
        EXPECT_EQ(SecretScan::hits(run + "\n" + token), (std::vector<Hit>{{"JSON web token", 2}})) << run.substr(0, 12);
        // Also with the token on the run's own line, right after it.
        EXPECT_EQ(SecretScan::kinds(run + " " + token), std::vector<std::string>{"JSON web token"});
    }
}

// A try that cannot be decided within its bound counts as a find: the text is held rather
// than passed as clean, and the tries of every other pattern still run.
TEST(SecretScanTest, HoldsTextWhoseTryRunsOutOfSteps) {
    const std::string aws = "AKIAIOSFODNN7EXAMPLE";
    EXPECT_EQ(SecretScan::hits("eyJ" + repeated("A", 3'000'000) + "\n" + aws),
              (std::vector<Hit>{{"JSON web token", 1}, {"AWS key", 2}}));
    EXPECT_EQ(SecretScan::hits("-----BEGIN " + repeated("A ", 2'000'000) + "\n" + aws),
              (std::vector<Hit>{{"Private key", 1}, {"AWS key", 2}}));
}

}  // namespace
}  // namespace nivlet::secret_scan_test
