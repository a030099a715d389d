#pragma once

// Real Markdown as a model might stream it for a page: the README files of named Debian packages
// that scripts/install-deps --tests installs, so that every machine reads the same texts.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "writers/PageStream.h"

namespace nivlet::test {

// The README of each package, compressed or not as the package ships it; a missing one is named
// as README.md, so that reading it fails.
inline std::vector<std::filesystem::path> documentationReadmes() {
    std::vector<std::filesystem::path> files;
    for (const char* package : {"apt", "ccache", "espeak-ng", "fonts-dejavu-core", "fonts-ebgaramond", "git", "googletest",
                                "libbenchmark-dev", "libgumbo-dev", "libjs-underscore", "libqpdf-dev", "libxml2", "openssl",
                                "pandoc", "tesseract-ocr", "wrk"}) {
        const std::filesystem::path folder = std::filesystem::path("/usr/share/doc") / package;
        files.push_back(std::filesystem::exists(folder / "README.md.gz") ? folder / "README.md.gz" : folder / "README.md");
    }
    return files;
}

// The text without the lines that make a page stream parse its whole text again (HTML, link and
// footnote definitions, math), so that a real text's lists, fences and tables go through the
// blocks the stream keeps.
inline std::string withoutLinesReachingAcrossBlocks(std::string_view text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (!PageStream::reachesAcrossBlocks(line)) kept.append(line).push_back('\n');
        at = end + 1;
    }
    return kept;
}

}  // namespace nivlet::test
