// The readers that run inside the reader process, chosen by extension.

#include "import/DOCXImporter.h"
#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/PDFImporter.h"
#include "import/ReaderProcess.h"

namespace nivlet::ReaderProcess {

namespace {

// A PDF file: refused when it does not open, is locked, or gives no page (a page tree the
// library refuses is a damaged file, not one without text); titled by its Title attribute or
// else the file's name.
Document pdfDocument(const std::filesystem::path& path, bool recognizeText) {
    auto document = PdfDocument::open(path.string());
    if (!document) throw ImportError::unreadable(path.filename().string());
    if (document->isLocked()) throw ImportError::protected_();
    if (!document->hasReadablePage()) throw ImportError::unreadable(path.filename().string());
    std::vector<Block> blocks = PDFImporter::blocks(*document, PDFImporter::Origin(path), {recognizeText, {}});
    const std::string title = PDFImporter::title(*document).value_or(Importer::fileTitle(path));
    return Importer::makeDocument(std::move(blocks), Source(Source::Kind::file, std::nullopt, Importer::fileURL(path)),
                                  title);
}

Document docxDocument(const std::filesystem::path& path) { return DOCXImporter::document(path); }

}  // namespace

bool reads(std::string_view extension) { return extension == "pdf" || extension == "docx"; }

Document readHere(const std::filesystem::path& path, bool recognizeText) {
    const std::string kind = Importer::extension(path);
    if (kind == "pdf") return pdfDocument(path, recognizeText);
    if (kind == "docx") return docxDocument(path);
    throw ImportError::unsupported(kind);
}

}  // namespace nivlet::ReaderProcess
