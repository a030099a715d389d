/*
 * Words the tallies of a forget as one English phrase, leaving out kinds with nothing to count.
 */
#include "library/ForgetCounts.h"

namespace nivlet {

namespace {

std::string countPhrase(std::int64_t count, const char* one, const char* many) {
    return count == 1 ? std::string(one) : std::to_string(count) + many;
}

}  // namespace

std::optional<std::string> ForgetCounts::line() const {
    std::vector<std::string> parts;
    if (!pages.empty()) parts.push_back(countPhrase(static_cast<std::int64_t>(pages.size()), "1 page", " pages"));
    if (ideas > 0) parts.push_back(countPhrase(ideas, "1 highlight", " highlights"));
    if (notes > 0) parts.push_back(countPhrase(notes, "1 note", " notes"));
    if (parts.empty()) return std::nullopt;
    std::string line = parts.front();
    // With three parts, i = 1 adds ", " and the second, and i = 2, being the last, adds " and "
    // and the third.
    for (std::size_t i = 1; i < parts.size(); ++i) line += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return line;
}

}  // namespace nivlet
