#include <algorithm>

#include "agent/AgentWire.h"
#include "toolservers/PublishedPage.h"
#include "import/Importer.h"
#include "model/MarkdownImporter.h"

namespace nivlet::PublishedPage {

Document document(const std::optional<std::string>& title, std::string_view markdown,
                  const std::optional<std::string>& client, Date at) {
    std::vector<Block> blocks = MarkdownImporter::blocks(markdown);
    // Code, tables, images, embeds and rules alone are not a page anyone reads.
    if (std::none_of(blocks.begin(), blocks.end(), [](const Block& block) { return block.isReadable(); }))
        throw Refusal(Refusal::Case::empty);
    std::string chosen = title ? *title : Importer::inferTitle(blocks);
    return Document(UUID::random(), std::move(chosen), Source(Source::Kind::research, AgentWire::displayName(client)),
                    at, std::move(blocks));
}

}  // namespace nivlet::PublishedPage
