/*
 * Builds ZIP archives and WordprocessingML packages as byte strings, so a test can describe a
 * document by its body XML alone. A body is wrapped as the main part, joined with the package
 * relationships and the caller's extra parts, then packed through a temporary file that is read
 * back and removed. Two further helpers patch the finished archive's bytes, giving headers that
 * the ZIP library would not write itself. The XML builders paste their arguments in unescaped, so
 * callers pass markup that is already well formed.
 */
#include "import/TestDOCX.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace nivlet::test {

namespace {

// Each piece begins with a space, so the whole can follow an element name directly.
constexpr const char* namespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

// Overwrites four bytes in place, lowest first as ZIP stores numbers: 0x01020304 becomes 04 03 02
// 01.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended: 34 12 reads as
// 0x1234, and FF 00 as 255.
std::uint16_t get16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

// Entries keep the order given. A repeated path throws, because zip_file_add is called without the
// overwrite flag.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries, bool compress) {
    char name[] = "/tmp/nivlet-docx-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    int error = 0;
    zip_t* archive = zip_open(name, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open");
    for (const auto& [path, content] : entries) {
        if (path.ends_with('/')) {
            // libzip appends the slash itself, so "word/" is passed as "word"; the entry's content
            // is ignored.
            zip_dir_add(archive, path.substr(0, path.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // Content such as "@link:target" makes a symbolic link: the six-character prefix is cut
        // off and the rest is stored as the link's destination.
        const bool link = content.starts_with("@link:");
        const std::string_view data = link ? std::string_view(content).substr(6) : std::string_view(content);
        // The source borrows the bytes (last argument 0) and they are read only in zip_close, so
        // the view must point into entries, not into a local copy.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, path.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error(zip_strerror(archive));
        const auto at = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(archive, at, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // Unix file modes sit in the upper 16 bits of the external attributes.
        if (link) zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(name);
    return bytes.str();
}

// Changes only the uncompressed size recorded for the entry, in both its local header and its
// central directory record; the data stays as it was. An entry that isn't found leaves the archive
// unchanged.
std::string declaringSize(std::string zip, const std::string& entry, std::uint32_t declared) {
    for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04", 4) == 0) {
            const std::uint16_t length = get16(zip, at + 26);
            if (zip.compare(at + 30, length, entry) == 0 && length == entry.size()) put32(zip, at + 22, declared);
        } else if (zip.compare(at, 4, "PK\x01\x02", 4) == 0) {
            const std::uint16_t length = get16(zip, at + 28);
            if (zip.compare(at + 46, length, entry) == 0 && length == entry.size()) put32(zip, at + 24, declared);
        }
    }
    return zip;
}

// Replaces every occurrence, so local and central names stay in step. Both names need the same
// length, since recorded name lengths and offsets are not updated.
std::string renamingEntry(std::string zip, const std::string& from, const std::string& to) {
    for (std::size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + 1)) zip.replace(at, from.size(), to);
    return zip;
}

std::string documentXML(const std::string& body) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<w:document" + namespaces +
           "><w:body>" + body + "</w:body></w:document>";
}

std::vector<std::pair<std::string, std::string>> docxParts(const std::string& body,
                                                           const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> parts{
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
         R"(</Relationships>)"},
        {"word/document.xml", documentXML(body)}};
    // An extra part with a default's path replaces it, so a test can supply its own main part or
    // relationships.
    for (const auto& [path, content] : extra) parts.insert_or_assign(path, content);
    return {parts.begin(), parts.end()};
}

std::string docxOf(const std::string& body, const std::map<std::string, std::string>& extra) {
    return zipOf(docxParts(body, extra));
}

std::string stylesXML(const std::string& styles) {
    return std::string("<w:styles") + namespaces + ">" + styles + "</w:styles>";
}

std::string numberingXML(const std::string& definitions) {
    return std::string("<w:numbering") + namespaces + ">" + definitions + "</w:numbering>";
}

// Every target is written as an external hyperlink, keyed by its relationship id.
std::string relationshipsXML(const std::map<std::string, std::string>& targets) {
    std::string out = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& [id, target] : targets) {
        out += R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target=")" +
               target + R"(" TargetMode="External"/>)";
    }
    return out + "</Relationships>";
}

}  // namespace nivlet::test
