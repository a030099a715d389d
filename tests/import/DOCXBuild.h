#pragma once

// Pieces of WordprocessingML for the DOCX tests, so a case reads as its structure.

#include <string>

namespace nivlet::test::docx {

inline std::string r(const std::string& text, const std::string& properties = "") {
    return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") +
           R"(<w:t xml:space="preserve">)" + text + "</w:t></w:r>";
}
inline std::string p(const std::string& content, const std::string& properties = "") {
    return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + content + "</w:p>";
}
inline std::string pStyle(const std::string& id) { return R"(<w:pStyle w:val=")" + id + R"("/>)"; }
// A paragraph of one run in the style `id`.
inline std::string styledP(const std::string& id, const std::string& text) { return p(r(text), pStyle(id)); }
inline std::string numPr(const std::string& id, int level) {
    return R"(<w:numPr><w:ilvl w:val=")" + std::to_string(level) + R"("/><w:numId w:val=")" + id + R"("/></w:numPr>)";
}
inline std::string item(const std::string& list, int level, const std::string& text) {
    return p(r(text), numPr(list, level));
}
inline std::string style(const std::string& id, const std::string& name, const std::string& inner = "",
                         const std::string& basedOn = "") {
    return R"(<w:style w:type="paragraph" w:styleId=")" + id + R"("><w:name w:val=")" + name + R"("/>)" +
           (basedOn.empty() ? "" : R"(<w:basedOn w:val=")" + basedOn + R"("/>)") + inner + "</w:style>";
}
inline std::string size(int halfPoints) { return R"(<w:sz w:val=")" + std::to_string(halfPoints) + R"("/>)"; }
inline std::string superscript() { return R"(<w:vertAlign w:val="superscript"/>)"; }
inline std::string cell(const std::string& paragraphs) { return "<w:tc>" + paragraphs + "</w:tc>"; }
inline std::string row(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
inline std::string table(const std::string& rows) { return "<w:tbl>" + rows + "</w:tbl>"; }
inline std::string picture(const std::string& attributes) {
    return R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="Picture 1" )" + attributes +
           R"(/></wp:inline></w:drawing></w:r>)";
}

}  // namespace nivlet::test::docx
