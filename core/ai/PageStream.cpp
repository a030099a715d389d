#include "ai/PageStream.h"

#include <algorithm>

#include "ai/Characters.h"
#include "model/MarkdownImporter.h"

namespace nivlet {

namespace {

// The fence character a line opens or closes a fence with: three backticks or three tildes
// after spaces and tabs; 0 for any other line.
char fenceOf(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return 0;
    const std::string_view rest = line.substr(start);
    if (rest.starts_with("```")) return '`';
    if (rest.starts_with("~~~")) return '~';
    return 0;
}

}  // namespace

std::string PageStream::settled() const {
    const std::size_t end = text.rfind("\n\n");
    if (end == std::string::npos) return {};
    const std::string_view before(text.data(), end);

    // A fence closes only with a fence of its own character: a "~~~" line inside a backtick
    // block is code, and the other way round.
    char open = 0;
    std::size_t openedAt = 0;  // byte offset of the open fence's line
    std::size_t at = 0;
    while (at <= before.size()) {
        const std::size_t lineEnd = std::min(before.find('\n', at), before.size());
        const char fence = fenceOf(before.substr(at, lineEnd - at));
        if (fence != 0 && open == 0) {
            open = fence;
            openedAt = at;
        } else if (fence != 0 && fence == open) {
            open = 0;
        }
        at = lineEnd + 1;
    }
    if (open == 0) return std::string(before);
    // Lines before the open fence, without the line feed that ends the last of them.
    return std::string(before.substr(0, openedAt == 0 ? 0 : openedAt - 1));
}

void PageStream::dropUnshown() {
    const std::string kept = settled();
    text = kept.empty() ? std::string() : kept + "\n\n";
}

PageStream::Page PageStream::page(bool final) const {
    std::vector<Block> blocks = MarkdownImporter::blocks(final ? std::string_view(text) : std::string_view(settled()));
    const auto isTitle = [](const Block& block) {
        const auto* heading = block.kind.as<Block::Kind::Heading>();
        return heading != nullptr && heading->level == 1;
    };
    const auto title = std::find_if(blocks.begin(), blocks.end(), isTitle);
    if (title == blocks.end()) {
        if (!final) blocks.clear();
    } else if (title != blocks.begin()) {
        // What the model wrote before its title is no part of the page.
        blocks.erase(blocks.begin(), title);
        for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].id = "b" + std::to_string(i + 1);
    }
    if (!final && !blocks.empty()) blocks.pop_back();

    Page page;
    if (!blocks.empty() && isTitle(blocks.front())) {
        page.title = trimmedText(blocks.front().text());
        blocks.erase(blocks.begin());
    }
    page.blocks = std::move(blocks);
    return page;
}

}  // namespace nivlet
