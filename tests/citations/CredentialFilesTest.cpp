// Credentials as they stand in everyday configuration files, each kept in a file whose name
// the deny list lets through, so the scanner is the only guard before a model sees it. Each
// file is read through the folder shelf, as a model reads it, and scanned as its text is
// before it is handed over.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "citations/FolderShelf.h"
#include "citations/SecretScan.h"
#include "citations/SnapshotDenyList.h"
#include "support/RepeatedText.h"
#include "support/SecretHits.h"
#include "support/TempFolder.h"

namespace nivlet::credential_files_test {
namespace {

namespace fs = std::filesystem;
using test::repeated;

struct CredentialFile {
    std::string path;
    std::string text;
    std::vector<SecretScan::Hit> hits;
};

// Bytes of an ASCII text in UTF-16, little- or big-endian, after the byte-order mark.
std::string utf16(const std::string& ascii, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
}

const std::string alnum36 = repeated("a1B2", 9);
const std::string pypiToken = "pypi-AgEIcHlwaS5vcmc" + repeated("CJDY2ZTE0_-", 6);
const std::string awsLine = "aws_access_key_id = AKIAIOSFODNN7EXAMPLE\r\n";

const std::vector<CredentialFile>& credentialFiles() {
    static const std::vector<CredentialFile> files = {
        {"compose-notes.txt", "services:\n  db:\n    environment:\n      DB_PASSWORD=\"correct-horse-7\"\n",
         {{"Password or token", 4}}},
        {"aws/setup.ini", "[default]\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n",
         {{"Password or token", 2}}},
        {"config/database.yml", "production:\n  adapter: postgresql\n  password: hunter2hunter2\n",
         {{"Password or token", 3}}},
        {"src/main/resources/application.properties",
         "spring.datasource.url=jdbc:postgresql://db/app\nspring.datasource.password=s3cret-Passw0rd\n",
         {{"Password or token", 2}}},
        {"dotenv-local.txt", "# local settings\nexport DB_PASSWORD=hunter22\nSECRET_KEY=django-insecure-7x2k9p\n",
         {{"Password or token", 2}, {"Password or token", 3}}},
        {"keys/signing.asc",
         "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGV0ZXN0AQgA\n-----END PGP PRIVATE KEY BLOCK-----\n",
         {{"Private key", 1}}},
        {"npm-config.txt", "registry=https://registry.npmjs.org/\n//registry.npmjs.org/:_authToken=npm_" + alnum36 + "\n",
         {{"Password or token", 2}, {"npm token", 2}}},
        {"pypi-upload.cfg", "[distutils]\nindex-servers = pypi\n\n[pypi]\nusername = __token__\npassword = " + pypiToken + "\n",
         {{"Password or token", 6}, {"PyPI token", 6}}},
        {"docker-config.json",
         R"({"auths": {"https://index.docker.io/v1/": {"auth": "cmVhZGVyOnMzY3JldC10b2tlbjE="}}})" "\n",
         {{"Password or token", 1}}},
        {"ci/release.md", "Clone with the token glpat-" + repeated("xY3_-", 4) + " until it expires.\n",
         {{"GitLab token", 1}}},
        {"alerts.md", "Alerts go to https://hooks.slack.com/services/T0AB1CD2E/B0FG3HI4J/" + repeated("aB3d", 6) + "\n",
         {{"Slack webhook", 1}}},
        // Text in UTF-16 as Windows tools write it, in both byte orders.
        {"windows-notes.txt", utf16("[default]\r\n" + awsLine, true), {{"AWS key", 2}}},
        {"windows-big-endian.txt", utf16(awsLine, false), {{"AWS key", 1}}},
    };
    return files;
}

TEST(CredentialFilesTest, EveryFormIsFoundInTheTextAModelWouldRead) {
    const test::TempFolder folder;
    const fs::path linked = fs::canonical(folder.path());
    for (const CredentialFile& file : credentialFiles()) {
        fs::create_directories((linked / file.path).parent_path());
        std::ofstream(linked / file.path, std::ios::binary) << file.text;
    }
    FolderShelf shelf({linked.string()});
    for (const CredentialFile& file : credentialFiles()) {
        SCOPED_TRACE(file.path);
        EXPECT_FALSE(SnapshotDenyList::denies(file.path));
        const FolderShelf::Passage passage = shelf.read(file.path, std::nullopt, std::nullopt);
        EXPECT_EQ(SecretScan::hits(passage.text), file.hits);
        // The file's bytes as they are, which a tool handed the raw file would see.
        EXPECT_EQ(SecretScan::hits(file.text), file.hits);
    }
}

// UTF-16 that no reading accepts (no byte-order mark, or a stray last byte) is no text to the
// shelf; its bytes, where something hands them on as they are, still show the key.
TEST(CredentialFilesTest, UnreadableUTF16IsNotShownAndItsBytesStillShowTheKey) {
    const test::TempFolder folder;
    const fs::path linked = fs::canonical(folder.path());
    const std::vector<std::string> bytes = {utf16(awsLine, true).substr(2), utf16(awsLine, true) + "\n"};
    for (std::size_t k = 0; k < bytes.size(); ++k)
        std::ofstream(linked / ("notes-" + std::to_string(k) + ".txt"), std::ios::binary) << bytes[k];
    FolderShelf shelf({linked.string()});
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        EXPECT_THROW(shelf.read("notes-" + std::to_string(k) + ".txt", std::nullopt, std::nullopt), FolderShelf::Failure);
        EXPECT_EQ(SecretScan::hits(bytes[k]), (std::vector<SecretScan::Hit>{{"AWS key", 1}}));
    }
}

}  // namespace
}  // namespace nivlet::credential_files_test
