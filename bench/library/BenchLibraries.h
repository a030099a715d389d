#pragma once

// Libraries of real text for the library benchmarks, built once and kept in the build folder:
// the reStructuredText sources of the Python documentation (python3-doc), then the copyright
// files and the change logs of the installed Debian packages, each saved as a plain-text
// document through `LibraryStore::save` (which indexes its passages).

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"

namespace nivlet::bench {

// The text files, in a fixed order: Python's sources, then each package's copyright file, then
// its change logs (compressed ones too).
inline const std::vector<std::filesystem::path>& documentationTexts() {
    static const std::vector<std::filesystem::path> files = [] {
        namespace fs = std::filesystem;
        std::vector<fs::path> out = test::pythonDocumentationSources();
        std::vector<fs::path> copyrights, changelogs;
        for (const auto& package : fs::directory_iterator("/usr/share/doc")) {
            if (fs::is_regular_file(package.path() / "copyright")) copyrights.push_back(package.path() / "copyright");
            if (!package.is_directory()) continue;
            for (const auto& file : fs::directory_iterator(package.path()))
                if (file.is_regular_file() && file.path().filename().string().starts_with("changelog"))
                    changelogs.push_back(file.path());
        }
        std::sort(copyrights.begin(), copyrights.end());
        std::sort(changelogs.begin(), changelogs.end());
        out.insert(out.end(), copyrights.begin(), copyrights.end());
        out.insert(out.end(), changelogs.begin(), changelogs.end());
        return out;
    }();
    return files;
}

// The folder of a library of the first `documents` texts (all of them when 0), named `name`
// in the build folder; built on first use. Nothing when fewer texts are installed.
inline std::optional<std::filesystem::path> documentationLibrary(const std::string& name, std::size_t documents) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(NIVLET_BINARY_DIR) / "bench-libraries" / name;
    if (fs::exists(folder / LibraryStore::databaseName)) return folder;
    const auto& texts = documentationTexts();
    if (texts.size() < documents) return std::nullopt;
    const fs::path partial = folder.string() + ".partial";
    fs::remove_all(partial);
    {
        LibraryStore store(partial / LibraryStore::databaseName);
        for (std::size_t i = 0; i < (documents == 0 ? texts.size() : documents); ++i) {
            const fs::path& file = texts[i];
            const std::string text = test::readDocumentation(file);
            if (text.empty()) continue;
            Document document(UUID::random(), file.parent_path().filename().string() + "/" + file.stem().string(),
                              Source(Source::Kind::file), 0, PlainTextImporter::blocks(text));
            store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        }
    }
    fs::rename(partial, folder);
    return folder;
}

}  // namespace nivlet::bench
