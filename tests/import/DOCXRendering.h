#pragma once

// Blocks as short Markdown-like text for the DOCX tests: one line per block ("# h1", "2. item"
// with two spaces per depth, "> quote", "| a | b |" per table row, "![alt]", code in ```),
// runs with **strong**, *emphasis*, `code` and [link](url).

#include <string>
#include <vector>

#include "model/Block.h"

namespace nivlet::test {

inline std::string markedText(const std::vector<nivlet::Run>& runs) {
    std::string out;
    for (const nivlet::Run& run : runs) {
        std::string text = run.text;
        if (run.marks.contains(Marks::code)) text = "`" + text + "`";
        if (run.marks.contains(Marks::emphasis)) text = "*" + text + "*";
        if (run.marks.contains(Marks::strong)) text = "**" + text + "**";
        if (run.url) text = "[" + text + "](" + *run.url + ")";
        out += text;
    }
    return out;
}

inline std::string rendered(const Block& block) {
    const auto& kind = block.kind;
    if (const auto* heading = kind.as<Block::Kind::Heading>())
        return std::string(static_cast<std::size_t>(heading->level), '#') + " " + markedText(block.runs);
    if (const auto* item = kind.as<Block::Kind::ListItem>()) {
        return std::string(static_cast<std::size_t>(2 * item->depth), ' ') +
               (item->ordinal ? std::to_string(*item->ordinal) + ". " : std::string("- ")) + markedText(block.runs);
    }
    if (kind.is<Block::Kind::Quote>()) return "> " + markedText(block.runs);
    if (kind.is<Block::Kind::Code>()) return "```" + block.text() + "```";
    if (const auto* image = kind.as<Block::Kind::Image>()) return "![" + image->alt + "]";
    if (const auto* table = kind.as<Block::Kind::Table>()) {
        std::string out;
        for (const auto& row : table->rows) {
            out += out.empty() ? "|" : " / |";
            for (const auto& cell : row) out += " " + cell + " |";
        }
        return out;
    }
    if (kind.is<Block::Kind::Separator>()) return "---";
    return markedText(block.runs);
}

inline std::string rendered(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) out += (out.empty() ? "" : "\n") + rendered(block);
    return out;
}

}  // namespace nivlet::test
