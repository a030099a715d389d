#pragma once

// Real Markdown as a model might stream it for a page: the README files of Debian's
// documentation packages.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/PageStream.h"

namespace nivlet::test {

// README files of the documentation packages under /usr/share/doc, in path order.
inline std::vector<std::filesystem::path> documentationReadmes() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/doc")) {
        for (const char* name : {"README.md", "README.md.gz"}) {
            const std::filesystem::path path = entry.path() / name;
            if (std::filesystem::is_regular_file(path)) files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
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
