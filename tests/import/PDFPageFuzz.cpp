// libFuzzer target of PDF page reading: the input is a PDF file, and each of its first pages is
// read through the text layer, the content-stream scanner, assembly and tables, then analysed
// and built into blocks with the document's outline. Whatever the bytes, reading ends without
// a crash, a leak or undefined behaviour.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "import/PDFImporter.h"
#include "import/PDFLayout.h"
#include "import/PDFPageReader.h"
#include "platform/PdfDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nivlet;
    const auto document = PdfDocument::open(Bytes(data, data + size));
    if (!document || document->isLocked()) return 0;
    // A few pages say all a page can say; more would only slow the search down.
    const int pages = std::min(document->pageCount(), 4);
    std::vector<PDFPageContent> read;
    for (int index = 0; index < pages; ++index) read.push_back(PDFPageReader::read(*document, index));
    DocumentBuilder builder;
    PDFLayout(std::move(read), PDFImporter::outline(*document)).build(builder);
    builder.finish();
    return 0;
}
