#pragma once

// How an import of a PDF is held against pdftotext's text of the same file, shared by the tests
// and the corpus benchmarks: the words of both texts split alike; the words of pdftotext's text
// that the import lost, and the words of the import that run two of pdftotext's words together;
// and the share of pdftotext's neighbouring words that stay neighbours (reading order).

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "model/Block.h"

namespace nivlet::test {

// Words: runs of two or more letters after compatibility folding, so digits, hyphens and
// punctuation split words and ligatures read as their letters.
inline std::vector<std::string> pdfWords(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString folded = fold->normalize(icu::UnicodeString::fromUTF8(text), status);
    std::vector<std::string> words;
    icu::UnicodeString word;
    int letters = 0;
    auto flush = [&] {
        if (letters >= 2) {
            std::string utf8;
            words.push_back(word.toUTF8String(utf8));
        }
        word.remove();
        letters = 0;
    };
    for (std::int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (u_isalpha(c) || (letters > 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK))) {
            word.append(c);
            letters += u_isalpha(c) ? 1 : 0;
        } else {
            flush();
        }
    }
    flush();
    return words;
}

// The text the library's search sees of the blocks: tables by their cells, images by their
// descriptions, everything else by its text.
inline std::string searchableText(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) {
        if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            for (const auto& row : table->rows)
                for (const std::string& cell : row) out += cell + "\n";
        } else if (const auto* image = block.kind.as<Block::Kind::Image>()) {
            out += image->alt + "\n";
        } else {
            out += block.text() + "\n";
        }
    }
    return out;
}

// What a shell command writes to its standard output; empty when it cannot start.
inline std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// pdftotext's text of a file (reading each column down), or of its page layout with `-layout`;
// empty when it fails.
inline std::string pdftotext(const std::filesystem::path& pdf, const std::string& options = "") {
    return outputOf("pdftotext -enc UTF-8 " + options + " '" + pdf.string() + "' - 2>/dev/null");
}

namespace words_detail {

inline std::string lineKey(const std::string& line) {
    static const std::regex digits("[0-9]+"), space("\\s+");
    std::string key = std::regex_replace(line, digits, "#");
    key = std::regex_replace(key, space, " ");
    const auto b = key.find_first_not_of(' '), e = key.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : key.substr(b, e - b + 1);
}

inline std::vector<std::vector<std::string>> pagesOfLines(const std::string& text) {
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    for (char c : text) {
        if (c == '\f' || c == '\n') {
            pages.back().push_back(line);
            line.clear();
            if (c == '\f') pages.emplace_back();
        } else {
            line += c;
        }
    }
    pages.back().push_back(line);
    return pages;
}

// A page of contents or of an index: dot leaders or page references at most line ends.
inline bool listsPages(const std::vector<std::string>& lines) {
    static const std::regex leaders("(\\. ?){4,}|\u2026{2,}"), reference("[ ,][0-9ivxlc]{1,4}$");
    std::size_t m = 0, dotted = 0, referenced = 0;
    for (const std::string& line : lines) {
        if (lineKey(line).empty()) continue;
        ++m;
        dotted += std::regex_search(line, leaders) ? 1 : 0;
        referenced += std::regex_search(line, reference) ? 1 : 0;
    }
    return m >= 6 && (dotted >= 3 || 2 * referenced >= m);
}

}  // namespace words_detail

// pdftotext's words in reading order, without running heads and feet (lines repeated on three
// pages or more) and without contents and index pages. A word broken at a line end by a hyphen
// is kept with its second half: it counts as found when the document has it joined or both
// halves apart.
struct Reference {
    struct Word {
        std::string text;
        std::string broken;  // the second half when `text` ends a line with a hyphen
    };
    std::vector<Word> words;
    std::unordered_set<std::string> vocabulary;        // every word of the file
    std::unordered_set<std::string> neighboursJoined;  // two neighbouring words run together
};

inline Reference reference(const std::string& text) {
    using namespace words_detail;
    Reference out;
    const auto pages = pagesOfLines(text);
    std::unordered_map<std::string, std::size_t> onPages;
    for (const auto& page : pages) {
        std::set<std::string> keys;
        for (const std::string& line : page) keys.insert(lineKey(line));
        for (const std::string& key : keys) ++onPages[key];
    }
    std::string previous;
    for (const auto& page : pages) {
        const bool listing = listsPages(page);
        for (std::size_t l = 0; l < page.size(); ++l) {
            const std::vector<std::string> words = pdfWords(page[l]);
            for (std::size_t k = 0; k < words.size(); ++k) {
                out.vocabulary.insert(words[k]);
                if (!previous.empty()) out.neighboursJoined.insert(previous + words[k]);
                previous = words[k];
            }
            const std::string key = lineKey(page[l]);
            if (listing || key.empty() || onPages[key] >= 3) continue;
            for (const std::string& word : words) out.words.push_back({word, {}});
            // A line ending in letter and hyphen before a line starting with a letter: a word
            // broken at the line end, which the document may join.
            const std::string& line = page[l];
            if (!words.empty() && line.size() >= 2 && line.back() == '-' && std::isalpha(static_cast<unsigned char>(line[line.size() - 2])) &&
                l + 1 < page.size()) {
                const std::vector<std::string> next = pdfWords(page[l + 1]);
                if (!next.empty() && !page[l + 1].empty() && std::isalpha(static_cast<unsigned char>(page[l + 1].front())))
                    out.words.back().broken = next.front();
            }
        }
    }
    // A word broken at a line end may stand joined in the document: that is no merge.
    for (const Reference::Word& word : out.words)
        if (!word.broken.empty()) out.vocabulary.insert(word.text + word.broken);
    return out;
}

// Lost and run-together words of an import against pdftotext's text.
struct Figures {
    std::size_t referenceWords = 0;
    std::size_t missing = 0;
    std::size_t documentWords = 0;
    std::size_t merged = 0;
    std::map<std::string, std::size_t> missingWords, mergedWords;  // for messages

    double missingShare() const { return referenceWords ? double(missing) / double(referenceWords) : 0; }
    double mergedShare() const { return documentWords ? double(merged) / double(documentWords) : 0; }
};

// The most frequent of `words`, at most `limit`, as "word×count ...".
inline std::string examples(const std::map<std::string, std::size_t>& words, std::size_t limit = 30) {
    std::vector<std::pair<std::size_t, std::string>> byCount;
    for (const auto& [word, count] : words) byCount.emplace_back(count, word);
    std::sort(byCount.rbegin(), byCount.rend());
    std::string out;
    for (std::size_t k = 0; k < std::min(byCount.size(), limit); ++k)
        out += byCount[k].second + "×" + std::to_string(byCount[k].first) + " ";
    return out;
}

// A reference word is lost when the document's searchable text does not hold it (each word of
// the document used once), or holds it only as two neighbouring words; a document word runs
// together when pdftotext never has it but has it as two neighbouring words.
inline Figures compare(const std::string& pdftotextText, const std::vector<Block>& blocks) {
    const Reference ref = reference(pdftotextText);
    Figures figures;
    std::unordered_map<std::string, std::size_t> left;
    // pdftotext joins a word hyphenated at a line end ("non-" "empty" gives "nonempty") where the
    // document keeps the hyphen: such a word is found as two neighbouring words of the document.
    std::unordered_map<std::string, std::size_t> neighbours;
    const std::vector<std::string> documentWords = pdfWords(searchableText(blocks));
    for (std::size_t k = 0; k + 1 < documentWords.size(); ++k) ++neighbours[documentWords[k] + documentWords[k + 1]];
    for (const std::string& word : documentWords) {
        ++left[word];
        ++figures.documentWords;
        if (!ref.vocabulary.contains(word) && ref.neighboursJoined.contains(word)) {
            ++figures.merged;
            ++figures.mergedWords[word];
        }
    }
    auto takeFrom = [](std::unordered_map<std::string, std::size_t>& counts, const std::string& word) {
        auto found = counts.find(word);
        if (found == counts.end() || found->second == 0) return false;
        --found->second;
        return true;
    };
    for (std::size_t k = 0; k < ref.words.size(); ++k) {
        const Reference::Word& word = ref.words[k];
        ++figures.referenceWords;
        if (!word.broken.empty() && k + 1 < ref.words.size() && takeFrom(left, word.text + word.broken)) {
            // Joined across the line end: the second half is found with it.
            ++k;
            ++figures.referenceWords;
            continue;
        }
        if (!takeFrom(left, word.text) && !takeFrom(neighbours, word.text)) {
            ++figures.missing;
            ++figures.missingWords[word.text];
        }
    }
    return figures;
}

// Neighbouring words of pdftotext's text (which reads each column down) kept as neighbours by
// the import.
struct Neighbours {
    std::size_t pairs = 0;
    std::size_t kept = 0;
    std::map<std::string, std::size_t> lost;  // for messages

    double share() const { return pairs ? double(kept) / double(pairs) : 0; }
};

// pdftotext's neighbouring words, page by page (only the 0-based `pages` when given), held
// against the neighbours of the imported text, each pair of ours used once. A word that
// pdftotext breaks at a line end with a hyphen is one word where the import joined it.
inline Neighbours neighbours(const std::string& reference, const std::vector<Block>& blocks,
                             const std::optional<std::set<int>>& pages = std::nullopt) {
    auto pair = [](const std::string& a, const std::string& b) { return a + " " + b; };
    const std::vector<std::string> ours = pdfWords(searchableText(blocks));
    std::unordered_map<std::string, std::size_t> vocabulary, ourPairs;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        ++vocabulary[ours[k]];
        if (k + 1 < ours.size()) ++ourPairs[pair(ours[k], ours[k + 1])];
    }
    Neighbours out;
    std::istringstream texts(reference);
    std::string page;
    for (int index = 0; std::getline(texts, page, '\f'); ++index) {
        if (pages && !pages->contains(index)) continue;
        std::vector<std::string> words;
        bool broken = false;  // the last word ended its line with a hyphen
        std::istringstream lines(page);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> next = pdfWords(line);
            if (broken && !next.empty() && vocabulary.contains(words.back() + next.front())) {
                words.back() += next.front();
                next.erase(next.begin());
            }
            words.insert(words.end(), next.begin(), next.end());
            const std::size_t end = line.find_last_not_of(' ');
            broken = !next.empty() && end != std::string::npos && end >= 1 && line[end] == '-' &&
                     std::isalpha(static_cast<unsigned char>(line[end - 1]));
        }
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
            ++out.pairs;
            auto found = ourPairs.find(pair(words[k], words[k + 1]));
            if (found != ourPairs.end() && found->second > 0) {
                --found->second;
                ++out.kept;
            } else {
                ++out.lost[pair(words[k], words[k + 1])];
            }
        }
    }
    return out;
}

}  // namespace nivlet::test
