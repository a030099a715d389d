#pragma once

// The round trip of Block Markdown: a block written as Markdown and read back is the same block.
// What Block Markdown does not write is not compared: list depth (list items carry no
// indentation), the marks of a space at the edge of a styled stretch (spaces are written outside
// markers), a link mark without a target (no link is written for it), the empty cells a table
// row ends with (a Markdown table makes every row as wide as the widest), ids.

#include <optional>
#include <string>
#include <vector>

#include "model/BlockMarkdown.h"
#include "model/MarkdownImporter.h"

namespace nivlet::test {

// The runs with every space unmarked, links without a target unmarked, and neighbours of the
// same style merged.
inline std::vector<Run> withPlainSpaces(const std::vector<Run>& runs) {
    std::vector<Run> out;
    auto add = [&out](std::string_view text, Marks marks, const std::optional<std::string>& url) {
        if (!out.empty() && out.back().marks == marks && out.back().url == url) {
            out.back().text += text;
        } else {
            out.emplace_back(std::string(text), marks, url);
        }
    };
    for (const Run& run : runs) {
        std::size_t start = 0;
        while (start < run.text.size()) {
            const bool space = run.text[start] == ' ';
            std::size_t end = start;
            while (end < run.text.size() && (run.text[end] == ' ') == space) ++end;
            const std::string_view piece = std::string_view(run.text).substr(start, end - start);
            Marks marks = run.marks;
            if (!run.url) marks.remove(Marks::link);
            if (space) add(piece, Marks(), std::nullopt);
            else add(piece, marks, run.url);
            start = end;
        }
    }
    return out;
}

inline Block comparable(Block block) {
    block.id = "b1";
    block.runs = withPlainSpaces(block.runs);
    if (auto* item = block.kind.as<Block::Kind::ListItem>()) item->depth = 0;
    if (auto* table = block.kind.as<Block::Kind::Table>()) {
        for (auto& row : table->rows)
            while (!row.empty() && row.back().empty()) row.pop_back();
    }
    if (block.table) {
        for (auto& row : block.table->cells) {
            for (auto& cell : row) cell = withPlainSpaces(cell);
            while (!row.empty() && row.back().empty()) row.pop_back();
        }
    }
    return block;
}

// What went wrong when `block` does not come back from its Markdown; nothing when it does.
inline std::optional<std::string> roundTripFault(const Block& block) {
    const std::string markdown = BlockMarkdown::text(block);
    const std::vector<Block> back = MarkdownImporter::blocks(markdown);
    // A separator alone is dropped by the builder (separators stand between content).
    if (block.kind.is<Block::Kind::Separator>()) {
        if (markdown == "---" && back.empty()) return std::nullopt;
    } else if (back.size() == 1 && comparable(back[0]) == comparable(block)) {
        return std::nullopt;
    }
    std::string fault = block.toJson().dump() + "\n  written: " + markdown + "\n  read back:";
    for (const Block& b : back) fault += "\n    " + b.toJson().dump();
    return fault;
}

}  // namespace nivlet::test
