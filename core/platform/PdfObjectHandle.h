#pragma once

// Shared by the PDF adapters only: what a PdfObject holds.

// qpdf asks which of its pointer types callers expect: the current ones.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

#include "platform/PdfObject.h"

namespace nivlet {

struct PdfObject::Handle {
    QPDFObjectHandle object;
};

inline PdfObject wrapPdfObject(const QPDFObjectHandle& object) {
    return PdfObject(std::make_shared<const PdfObject::Handle>(PdfObject::Handle{object}));
}

}  // namespace nivlet
