// The readers that run inside the reader process, chosen by extension.

#include <sys/stat.h>

#include "import/DOCXImporter.h"
#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/PDFImporter.h"
#include "import/ReaderProcess.h"
#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"

namespace nivlet::ReaderProcess {

namespace {

// A PDF file, opened from `readFrom`: refused when it does not open, is locked, or gives no page
// (a page tree the library refuses is a damaged file, not one without text); titled by its
// Title attribute or else the file's name.
Document pdfDocument(const std::filesystem::path& path, const std::filesystem::path& readFrom, bool recognizeText) {
    auto document = PdfDocument::open(readFrom.string());
    if (!document) throw ImportError::unreadable(path.filename().string());
    if (document->isLocked()) throw ImportError::protected_();
    if (!document->hasReadablePage()) throw ImportError::unreadable(path.filename().string());
    std::vector<Block> blocks = PDFImporter::blocks(*document, PDFImporter::Origin(readFrom), {recognizeText, {}});
    const std::string title = PDFImporter::title(*document).value_or(Importer::fileTitle(path));
    return Importer::makeDocument(std::move(blocks), Source(Source::Kind::file, std::nullopt, Importer::fileURL(path)),
                                  title);
}

}  // namespace

bool reads(std::string_view extension) { return extension == "pdf" || extension == "docx"; }

Document readHere(const std::filesystem::path& path, bool recognizeText, Importer::Links links) {
    const std::string kind = Importer::extension(path);
    if (Importer::isTextExtension(kind)) return Importer::textFileHere(path, links);
    if (!reads(kind)) throw ImportError::unsupported(kind);
    // The PDF and DOCX readers open their file by name, the PDF's several times (each page
    // worker, the outline). Where links are refused, the file is opened once without them and
    // read through the name of that open file, which no later swap of the path can change.
    FileDescriptor opened;
    std::filesystem::path readFrom = path;
    if (links == Importer::Links::refused) {
        struct stat status {};
        opened = FileDescriptor(BeneathFolder::openRegularFileWithoutLinks(path.string(), status));
        if (!opened.open()) throw ImportError::unreadable(path.filename().string());
        readFrom = "/proc/self/fd/" + std::to_string(opened.get());
    }
    if (kind == "pdf") return pdfDocument(path, readFrom, recognizeText);
    return DOCXImporter::document(path, readFrom);
}

}  // namespace nivlet::ReaderProcess
