// The planner's prompt: the document block by block, each candidate break labelled where it
// falls with its number and the words before it, so that the model can work out section sizes.

#include <algorithm>
#include <unordered_map>

#include "toolservers/AgentText.h"
#include "platform/Characters.h"
#include "backends/PromptLines.h"
#include "writers/SectionPlanner.h"

namespace nivlet {

namespace {

using Candidates = std::vector<ReadingPlan::BreakCandidate>;

using AgentLibrary::joined;

bool isCardBlock(const Block& block) { return !block.isReadable(); }

// The labels of the candidates by the token their break comes before.
class Labels {
public:
    explicit Labels(const Candidates& candidates) {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            byEnd_.emplace(candidates[i].end, SectionPlanner::label(i + 1, candidates[i]));
    }
    // " [c3 · 420]" for a break before the token, else nothing.
    std::string at(std::int64_t end) const {
        const auto found = byEnd_.find(end);
        return found == byEnd_.end() ? std::string() : " " + found->second;
    }

private:
    std::unordered_map<std::int64_t, std::string> byEnd_;
};

std::optional<std::string> blockLine(const ReadingPlan& plan, std::size_t index, const Labels& labels) {
    const Block& block = plan.document.blocks[index];
    const auto span = plan.tokensOf(block.id);
    if (!span) {
        if (block.kind.is<Block::Kind::Separator>()) return "---";
        return std::nullopt;
    }
    if (isCardBlock(block)) {
        const std::string label = cardLabel(block);
        std::string line = "[" + label + "]";
        const std::string shown = firstCharacters(SectionPlanner::cardText(block), SectionPlanner::cardCharacters);
        if (!shown.empty() && shown != label) line += "\n" + shown;
        return line + labels.at(span->upper);
    }
    std::string line = SectionPlanner::marker(block.kind);
    std::vector<std::string> sentences;
    const auto& first = plan.tokens[span->lower];
    for (auto s = first.sentence.value_or(0); s < static_cast<std::int64_t>(plan.sentences.size()); ++s) {
        const ReadingPlan::Sentence& sentence = plan.sentences[s];
        if (sentence.block != static_cast<std::int64_t>(index)) break;
        sentences.push_back(sentence.text +
                            (sentence.tokens.upper < span->upper ? labels.at(sentence.tokens.upper) : std::string()));
    }
    return line + joined(sentences, " ") + labels.at(span->upper);
}

}  // namespace

std::string SectionPlanner::label(std::size_t number, const ReadingPlan::BreakCandidate& candidate) {
    return "[c" + std::to_string(number) + " \u00b7 " + std::to_string(candidate.words) + "]";
}

std::string SectionPlanner::prompt(const ReadingPlan& plan, const Candidates& candidates) {
    const Document& document = plan.document;
    const ReadingPlan::Options& options = plan.options;
    const std::int64_t words = plan.wordCount();
    PromptLines lines;
    lines.field("Document", document.title);
    std::string source(rawValue(document.source.kind));
    if (document.source.app) source += " \u00b7 " + *document.source.app;
    lines.field("Source", source);
    lines.line(std::to_string(words) + " words \u00b7 " + std::to_string(candidates.size()) +
               " candidates \u00b7 sections of " + std::to_string(options.min) + " to " + std::to_string(options.max) +
               " words, target " + std::to_string(options.target));
    lines.blank();
    for (const std::string& rule : sizeRules(words, options.target, options.min, options.max)) lines.bullet(rule);
    lines.blank();

    const Labels labels(candidates);
    for (std::size_t b = 0; b < document.blocks.size(); ++b)
        if (auto line = blockLine(plan, b, labels)) lines.line(std::move(*line)).blank();
    std::vector<std::string> counts;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        counts.push_back("c" + std::to_string(i + 1) + " " + std::to_string(candidates[i].words));
    lines.field("Candidates, with the words before each", joined(counts, ", ")).blank();
    return lines.text();
}

std::vector<std::string> SectionPlanner::sizeRules(std::int64_t words, std::int64_t target, std::int64_t min,
                                                   std::int64_t max) {
    const std::int64_t low = std::max<std::int64_t>(1, (words + max - 1) / max);
    const std::int64_t high = std::max(low, words / min);
    const std::string count = low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
    return {
        "Every section has at least " + std::to_string(min) + " and at most " + std::to_string(max) +
            " words. Aim for about " + std::to_string(target) + " where the ideas allow.",
        "A section's size is the words before its end candidate minus the words before the previous section's end. "
        "A section ending at a candidate with 1240 words before it, after a section ending at one with 610, has 630 "
        "words.",
        "A part under " + std::to_string(min) + " words joins the section before or after it.",
        "This text has " + std::to_string(words) + " words: room for " + count + " section" + (high == 1 ? "" : "s") +
            ".",
    };
}

std::string SectionPlanner::marker(const Block::Kind& kind) {
    if (const auto* heading = kind.as<Block::Kind::Heading>())
        return std::string(static_cast<std::size_t>(std::max<std::int64_t>(1, heading->level)), '#') + " ";
    if (const auto* item = kind.as<Block::Kind::ListItem>()) {
        std::string indent;
        for (std::int64_t d = 0; d < item->depth; ++d) indent += "  ";
        return indent + (item->ordinal ? std::to_string(*item->ordinal) + "." : std::string("-")) + " ";
    }
    if (kind.is<Block::Kind::Quote>()) return "> ";
    return "";
}

std::string SectionPlanner::cardText(const Block& block) {
    if (const auto* image = block.kind.as<Block::Kind::Image>()) return image->alt;
    if (const auto* table = block.kind.as<Block::Kind::Table>()) {
        std::vector<std::string> rows;
        for (const auto& row : table->rows) rows.push_back(joined(row, " | "));
        return joined(rows, "\n");
    }
    return block.text();
}

}  // namespace nivlet
