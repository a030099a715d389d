#include "import/DOCXImporter.h"

#include "import/DOCXBody.h"
#include "import/DOCXPackage.h"
#include "import/ImportError.h"

namespace nivlet::DOCXImporter {

namespace {

// An optional part (styles, numbering, relationships, notes, core properties) that is damaged
// or not well-formed is read as absent: the body still imports. Only a part past the size
// limit ends the read, since that is a property of the package, not of one part.
std::optional<XML::Tree> optionalPart(const ZipContainer& container, const std::string& path) {
    try {
        return container.xml(path);
    } catch (const XML::ParseError&) {
        return std::nullopt;
    } catch (const ImportError& error) {
        if (error.errorCase() == ImportError::Case::tooLarge) throw;
        return std::nullopt;
    }
}

}  // namespace

Result read(const ZipContainer& container, const std::string& name) {
    const std::string main = mainPart(container).value_or("word/document.xml");
    std::optional<XML::Tree> document;
    try {
        document = container.xml(main);
    } catch (const XML::ParseError&) {
        // The parser's own words mean nothing to the reader.
        throw ImportError::unreadable(name);
    }
    const Element body = document ? descendant((*document)->root(), "body") : Element();
    if (!body) throw ImportError::unreadable(name);

    const std::string folder = folderOf(main);
    Walk state;
    state.styleTable = styles(optionalPart(container, folder + "styles.xml"));
    state.numberingTable = numbering(optionalPart(container, folder + "numbering.xml"));
    state.linkTargets = relationships(optionalPart(container, folder + "_rels/" + fileNameOf(main) + ".rels"));
    state.noteTexts = notes(optionalPart(container, folder + "footnotes.xml"), "footnote");
    for (auto& [id, text] : notes(optionalPart(container, folder + "endnotes.xml"), "endnote")) {
        state.noteTexts.insert_or_assign("e" + id, std::move(text));
    }

    walk(body, state);
    flushCode(state);

    const auto core = coreTitle(optionalPart(container, "docProps/core.xml"));
    Result result;
    result.blocks = state.officeBlocks.blocks();
    result.title = core ? core : state.bodyTitle;
    return result;
}

Result read(std::string bytes, const std::string& name) {
    return read(ZipContainer::open(std::move(bytes), name), name);
}

}  // namespace nivlet::DOCXImporter
