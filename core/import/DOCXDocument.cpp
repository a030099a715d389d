#include "import/DOCXImporter.h"
#include "import/DOCXPackage.h"
#include "import/Importer.h"

namespace nivlet::DOCXImporter {

Document document(const std::filesystem::path& file, const std::filesystem::path& readFrom) {
    const std::string name = file.filename().string();
    Result result = read(ZipContainer::open(readFrom.empty() ? file : readFrom, name), name);

    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    Source source(Source::Kind::file, std::nullopt, Importer::fileURL(error ? file : absolute));
    Document document = Importer::makeDocument(std::move(result.blocks), std::move(source), result.title);

    // A package's own title stands only over a document that opens with a heading; otherwise
    // the reader knows the document by its file name.
    for (const Block& block : document.blocks) {
        if (block.kind.is<Block::Kind::Separator>()) continue;
        if (block.isHeading()) return document;
        break;
    }
    document.title = Importer::fileTitle(file);
    return document;
}

}  // namespace nivlet::DOCXImporter
