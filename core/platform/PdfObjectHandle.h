#pragma once

// Shared by the PDF adapters only: what a PdfObject holds.

#include <optional>

#include <Object.h>

#include "platform/PdfObject.h"

namespace nivlet {

// A resolved object of an open poppler document (never a reference), with the reference it was
// read through, if any. Reads of its entries resolve through the document's cross-reference
// table, which fetches objects as they are asked for and keeps only a few object streams.
struct PdfObject::Handle {
    Object object;
    XRef* xref = nullptr;
    std::optional<Ref> ref;
};

// Wraps an entry as read (a reference or a direct object), resolving a reference.
inline PdfObject wrapPdfObject(const Object& entry, XRef* xref) {
    auto handle = std::make_shared<PdfObject::Handle>();
    handle->xref = xref;
    if (entry.isRef()) {
        handle->ref = entry.getRef();
        handle->object = entry.fetch(xref);
    } else {
        handle->object = entry.copy();
    }
    return PdfObject(std::move(handle));
}

}  // namespace nivlet
