#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nivlet {

// The pieces of a text between runs of Unicode white space (line breaks included), empty
// pieces dropped.
std::vector<std::string> spacedWords(std::string_view text);

// The text with every run of white space made one space and none at either end: the form in
// which quotes copied by models are compared with the text they come from.
std::string singleSpaced(std::string_view text);

}  // namespace nivlet
