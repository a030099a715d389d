#pragma once

#include <memory>
#include <string_view>

#include <pugixml.hpp>

#include "platform/Error.h"

// XML documents as trees (pugixml). Parsing never loads a DTD, an external entity or any
// other resource, and expands no entity but the five predefined ones and character
// references: a document cannot reach outside its own text or multiply itself.
namespace nivlet::XML {

// A text that is not well-formed XML; the text is the parser's, for logs only.
class ParseError : public Error {
public:
    using Error::Error;
};

using Tree = std::unique_ptr<pugi::xml_document>;

// The tree of a UTF-8 text (an encoding the prolog names is not looked at: the text was
// decoded already). Text nodes made only of white space are kept, so a space stored alone
// between two words stays.
Tree parse(std::string_view text);

}  // namespace nivlet::XML
