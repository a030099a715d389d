#include "platform/XML.h"

namespace nivlet::XML {

Tree parse(std::string_view text) {
    auto tree = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result =
        tree->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!result) throw ParseError(result.description());
    return tree;
}

}  // namespace nivlet::XML
