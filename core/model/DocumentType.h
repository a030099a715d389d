#pragma once

#include "model/Source.h"
#include "platform/EnumCoder.h"

namespace nivlet {

// What kind of thing a library document is, worked out from its source whenever it is needed.
enum class DocumentType { article, pdf, markdown, document, aiChat, note, page };

template <>
struct EnumNames<DocumentType> {
    static constexpr std::array<std::string_view, 7> names{"article",  "pdf",  "markdown", "document",
                                                           "aiChat", "note", "page"};
};

// The kind decides first (research pages, web articles), then a chat or terminal application,
// then the URL's path extension.
DocumentType documentType(const Source& source);

}  // namespace nivlet
