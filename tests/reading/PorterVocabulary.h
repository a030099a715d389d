#pragma once

// The Porter stemmer's vocabulary and the published algorithm's stems of it, as Debian's
// snowball-data package ships them (one word a line, line n of the output stemming line n of
// the vocabulary). Header-only, so the benchmarks share it.

#include <fstream>
#include <string>
#include <vector>

namespace nivlet::test {

inline constexpr const char* porterVocabularyFolder = "/usr/share/snowball/data/porter";

// The lines of a file; empty when it cannot be read.
inline std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> porterVocabulary() {
    return fileLines(std::string(porterVocabularyFolder) + "/voc.txt");
}
inline std::vector<std::string> porterPublishedStems() {
    return fileLines(std::string(porterVocabularyFolder) + "/output.txt");
}

}  // namespace nivlet::test
