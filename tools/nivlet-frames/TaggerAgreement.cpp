#include "TaggerAgreement.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/Text.h"
#include "reading/LexiconTagger.h"
#include "reading/ReadingFrames.h"
#include "system/Subprocess.h"

namespace nivlet::tool {

namespace {

struct Tagged {
    std::string word;  // lower case
    bool function = false;
    bool closed = false;
    bool verb = false;
};

std::vector<Tagged> ours(LexiconTagger& tagger, const std::string& sentence) {
    const icu::UnicodeString text = Text::toUTF16(sentence);
    const std::u16string_view view(text.getBuffer(), static_cast<std::size_t>(text.length()));
    tagger.setText(view);
    Text::WordTokenizer words;
    std::vector<Tagged> out;
    for (const Text::Range& r : words.tokens(view.data(), static_cast<std::int32_t>(view.size()))) {
        Tagged t;
        t.word = Text::lowercased(Text::toUTF8(text.tempSubString(r.location, r.length)));
        const auto kind = tagger.lexicalClass(r.location);
        if (!kind) continue;
        t.closed = ReadingFrames::isFunctionWord(*kind, "");
        t.function = ReadingFrames::isFunctionWord(*kind, t.word);
        t.verb = *kind == LexicalClass::verb;
        out.push_back(std::move(t));
    }
    return out;
}

// One line of Lingua's XML-like output: <tag>word</tag> <tag>word</tag> …
std::vector<Tagged> theirs(const std::string& line) {
    static const std::set<std::string> function{"det", "in", "cc", "prp", "prps", "wdt", "wp", "wps",
                                                "to",  "rp", "pdt", "ex", "md"};
    std::vector<Tagged> out;
    for (std::size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at)) {
        const std::size_t close = line.find('>', at);
        const std::size_t end = close == std::string::npos ? close : line.find("</", close);
        if (end == std::string::npos) break;
        const std::string tag = line.substr(at + 1, close - at - 1);
        Tagged t;
        t.word = Text::lowercased(line.substr(close + 1, end - close - 1));
        t.closed = function.contains(tag);
        t.function = t.closed || ReadingFrames::isFunctionWord(LexicalClass::noun, t.word);
        t.verb = tag.starts_with("vb") || tag == "md";
        const bool punctuation = tag.starts_with("pp") || tag == "sym" || tag == "lrb" || tag == "rrb" || tag == "pos";
        if (!t.word.empty() && !punctuation) out.push_back(std::move(t));
        at = line.find('>', end);
    }
    return out;
}

void count(Agreement& a, const Tagged& mine, const Tagged& other) {
    ++a.words;
    a.functionSame += mine.function == other.function;
    a.functionOurs += mine.function, a.functionTheirs += other.function, a.functionBoth += mine.function && other.function;
    a.closedSame += mine.closed == other.closed;
    a.closedOurs += mine.closed, a.closedTheirs += other.closed, a.closedBoth += mine.closed && other.closed;
    a.verbSame += mine.verb == other.verb;
    a.verbOurs += mine.verb, a.verbTheirs += other.verb, a.verbBoth += mine.verb && other.verb;
}

// Walks both word lists side by side; where the texts differ ("can't" against "ca" + "n't"),
// skips to the next word both hold within a few words.
void align(Agreement& a, const std::vector<Tagged>& mine, const std::vector<Tagged>& other) {
    std::size_t i = 0, j = 0;
    while (i < mine.size() && j < other.size()) {
        if (mine[i].word == other[j].word) {
            count(a, mine[i++], other[j++]);
            continue;
        }
        bool found = false;
        for (std::size_t d = 1; d <= 3 && !found; ++d)
            for (std::size_t di = 0; di <= d && !found; ++di) {
                const std::size_t dj = d - di;
                if (i + di < mine.size() && j + dj < other.size() && mine[i + di].word == other[j + dj].word) {
                    a.skipped += static_cast<std::int64_t>(di);
                    i += di, j += dj, found = true;
                }
            }
        if (!found) ++a.skipped, ++i, ++j;
    }
    a.skipped += static_cast<std::int64_t>(mine.size() - std::min(i, mine.size()));
}

std::string percent(std::int64_t part, std::int64_t whole) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return out;
}

}  // namespace

Agreement compareWithLingua(const std::vector<std::string>& sentences) {
    std::string input;
    for (const std::string& s : sentences) {
        std::string line = s;
        for (char& c : line)
            if (c == '\n' || c == '\r' || c == '<' || c == '>') c = ' ';  // one line, and no markup in the reply
        input += line + "\n";
    }
    const std::string script =
        "BEGIN { $| = 1; $t = Lingua::EN::Tagger->new(stem => 0) } chomp; my $x = $t->add_tags($_); "
        "print defined $x ? $x : '', \"\\n\";";
    const auto out = Subprocess::run("/usr/bin/perl", {"-MLingua::EN::Tagger", "-ne", script}, std::nullopt,
                                     std::nullopt, Bytes(input.begin(), input.end()), 3600);
    if (out.status != 0)
        throw std::runtime_error("the outside tagger failed (install liblingua-en-tagger-perl): " +
                                 std::string(out.stderr.begin(), out.stderr.end()));
    std::istringstream lines(std::string(out.stdout.begin(), out.stdout.end()));
    Agreement a;
    LexiconTagger tagger;
    std::string line;
    for (const std::string& sentence : sentences) {
        if (!std::getline(lines, line)) break;
        ++a.sentences;
        align(a, ours(tagger, sentence), theirs(line));
    }
    return a;
}

std::string report(const Agreement& a) {
    std::ostringstream out;
    out << a.sentences << " sentences, " << a.words << " words compared (" << a.skipped
        << " of ours not aligned)\n"
        << "function word: same answer " << percent(a.functionSame, a.words) << "; of ours, "
        << percent(a.functionBoth, a.functionOurs) << " are theirs; of theirs, " << percent(a.functionBoth, a.functionTheirs)
        << " are ours\n"
        << "closed class:  same answer " << percent(a.closedSame, a.words) << "; of ours, "
        << percent(a.closedBoth, a.closedOurs) << " are theirs; of theirs, " << percent(a.closedBoth, a.closedTheirs)
        << " are ours\n"
        << "verb:          same answer " << percent(a.verbSame, a.words) << "; of ours, "
        << percent(a.verbBoth, a.verbOurs) << " are theirs; of theirs, " << percent(a.verbBoth, a.verbTheirs)
        << " are ours\n";
    return out.str();
}

}  // namespace nivlet::tool
