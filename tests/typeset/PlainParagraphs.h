#pragma once

// The paragraphs of a plain-text file (a licence, a documentation source): runs of non-empty
// lines, each line trimmed at its start and joined to the next by a space. Shared by the tests
// and the benchmark of the text engine.

#include <sstream>
#include <string>
#include <vector>

namespace nivlet::test {

inline std::vector<std::string> plainParagraphs(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            if (!current.empty()) found.push_back(current);
            current.clear();
            continue;
        }
        if (!current.empty()) current += ' ';
        current += line.substr(start);
    }
    if (!current.empty()) found.push_back(current);
    return found;
}

}  // namespace nivlet::test
