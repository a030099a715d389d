#pragma once

#include <cstddef>
#include <string_view>

#include "platform/PdfObject.h"

namespace nivlet::PdfContentParser {

// Walks decoded content-stream bytes and hands each operator, with the operands written before
// it, to the handler, until the bytes end or the handler says stop. Comments are skipped and an
// inline image's data is passed over. Operands that pile up without an operator are dropped from
// the front beyond `maxPendingOperands`. Damaged syntax is read as well as it can be: an operator
// inside an unclosed array or dictionary closes it, a malformed number is an `other` operand,
// stray closing brackets are ignored; nothing fails.
inline constexpr std::size_t maxPendingOperands = 1024;

void walk(std::string_view content, PdfContentHandler& handler);

}  // namespace nivlet::PdfContentParser
