// The readers that run inside the reader process, chosen by extension.

#include "import/DOCXImporter.h"
#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/ReaderProcess.h"

namespace nivlet::ReaderProcess {

namespace {

// The PDF driver (PDFImporter: open the document, refuse a locked one with
// ImportError::protected_, read its blocks with text recognition as asked, title it by its
// Title attribute or the file name) is not part of this build yet; until it is, a PDF is a
// file that cannot be read.
[[noreturn]] Document pdfDocument(const std::filesystem::path& url, [[maybe_unused]] bool recognizeText) {
    throw ImportError::unreadable(url.filename().string());
}

Document docxDocument(const std::filesystem::path& url) { return DOCXImporter::document(url); }

}  // namespace

bool reads(std::string_view extension) { return extension == "pdf" || extension == "docx"; }

Document readHere(const std::filesystem::path& url, bool recognizeText) {
    const std::string kind = Importer::extension(url);
    if (kind == "pdf") return pdfDocument(url, recognizeText);
    if (kind == "docx") return docxDocument(url);
    throw ImportError::unsupported(kind);
}

}  // namespace nivlet::ReaderProcess
