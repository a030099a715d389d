#pragma once

// The corpus of the reading benchmarks: the reStructuredText sources of the Python documentation
// (Debian's python3-doc), each file imported as plain text (underlined titles become headings,
// indented examples code cards), in path order.

#include <string>
#include <vector>

#include "model/Document.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"

namespace nivlet::bench {

struct PythonDocs {
    std::vector<Document> documents;
    std::string text;  // every block's text, blank lines between
    std::string error;
};

inline const PythonDocs& pythonDocs() {
    static const PythonDocs made = [] {
        PythonDocs c;
        const auto files = test::pythonDocumentationSources();
        if (files.empty()) {
            c.error = "no Python documentation sources (install python3-doc)";
            return c;
        }
        for (const auto& file : files) {
            Document doc(UUID::random(), file.stem().string(), Source(Source::Kind::file), 0,
                         PlainTextImporter::blocks(test::readFile(file)));
            for (const Block& block : doc.blocks) c.text += block.text() + "\n\n";
            c.documents.push_back(std::move(doc));
        }
        return c;
    }();
    return made;
}

}  // namespace nivlet::bench
