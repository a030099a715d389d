#pragma once

#include <set>
#include <string>
#include <string_view>

namespace nivlet {

// The 124 common English words that passage search ignores and key-idea words leave out, all in
// lower case. Built once on first use.
const std::set<std::string, std::less<>>& stopWords();

bool isStopWord(std::string_view word);

}  // namespace nivlet
