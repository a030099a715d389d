#pragma once

// Reading the voice list the `espeak-ng --voices` command prints.

#include <istream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace nivlet::test {

// Language, name (spaces written as "_", as the command prints them) and identifier (the File
// column) of each line after the heading.
using ListedVoice = std::tuple<std::string, std::string, std::string>;

inline std::vector<ListedVoice> listedVoices(std::istream& text) {
    std::vector<ListedVoice> voices;
    std::string line;
    std::getline(text, line);  // the heading
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::string priority, language, ageGender, name, identifier;
        fields >> priority >> language >> ageGender >> name >> identifier;
        voices.emplace_back(language, name, identifier);
    }
    return voices;
}

}  // namespace nivlet::test
