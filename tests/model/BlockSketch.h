#pragma once

// A one-line sketch of a block for import tests: "h2 Title", "p text", "q text", "li1 text",
// "li0#3 text" (ordinal 3), "li0[x] text", "code(py) text", "math text", "mermaid text",
// "html text", "hr", "img(alt) source", "table a|b / c|d". Marks are left out; tests that
// care about them read the runs.

#include <string>
#include <vector>

#include "model/Block.h"

namespace nivlet::test {

inline std::string sketch(const Block& block) {
    const auto& kind = block.kind;
    if (const auto* h = kind.as<Block::Kind::Heading>()) return "h" + std::to_string(h->level) + " " + block.text();
    if (kind.is<Block::Kind::Paragraph>()) return "p " + block.text();
    if (kind.is<Block::Kind::Quote>()) return "q " + block.text();
    if (const auto* item = kind.as<Block::Kind::ListItem>()) {
        std::string out = "li" + std::to_string(item->depth);
        if (item->ordinal) out += "#" + std::to_string(*item->ordinal);
        if (block.checked) out += *block.checked ? "[x]" : "[ ]";
        return out + " " + block.text();
    }
    if (const auto* code = kind.as<Block::Kind::Code>())
        return "code" + (code->language ? "(" + *code->language + ")" : std::string()) + " " + block.text();
    if (const auto* embed = kind.as<Block::Kind::EmbedSource>()) {
        const char* names[] = {"mermaid", "math", "html"};
        return std::string(names[static_cast<int>(embed->embed)]) + " " + block.text();
    }
    if (kind.is<Block::Kind::Separator>()) return "hr";
    if (const auto* image = kind.as<Block::Kind::Image>())
        return "img(" + image->alt + ")" + (block.asset ? " " + block.asset->source : std::string());
    if (const auto* table = kind.as<Block::Kind::Table>()) {
        std::string out = "table";
        for (std::size_t r = 0; r < table->rows.size(); ++r) {
            out += r == 0 ? " " : " / ";
            for (std::size_t c = 0; c < table->rows[r].size(); ++c) out += (c ? "|" : "") + table->rows[r][c];
        }
        return out;
    }
    return "?";
}

inline std::vector<std::string> sketches(const std::vector<Block>& blocks) {
    std::vector<std::string> out;
    for (const Block& block : blocks) out.push_back(sketch(block));
    return out;
}

}  // namespace nivlet::test
