#include "citations/SecretScan.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "system/Subprocess.h"

namespace nivlet::secret_scan_test {
namespace {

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

std::string repeated(const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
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
    };
    for (const Vector& row : table) EXPECT_EQ(SecretScan::kinds(row.text), row.kinds) << row.text;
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

TEST(SecretScanTest, KindNamesAreTheElevenOfTheTable) {
    EXPECT_EQ(SecretScan::kindNames(),
              (std::vector<std::string>{"AWS key", "GitHub token", "Anthropic key", "OpenAI key", "Slack token",
                                        "Google key", "Stripe key", "Private key", "JSON web token",
                                        "Password or token", "Password in a URL"}));
}

}  // namespace
}  // namespace nivlet::secret_scan_test
