// What a summary's model reads: the whole text sentence by sentence, or a digest of a long one
// (headings, openings of sections spread from start to end, and the closing).

#include "platform/Characters.h"
#include "backends/PromptLines.h"
#include "writers/SummaryWriter.h"
#include "platform/SpacedText.h"

namespace nivlet {

namespace {

using Sentence = ReadingPlan::Sentence;

bool inHeading(const ReadingPlan& plan, const Sentence& sentence) {
    return plan.document.blocks[static_cast<std::size_t>(sentence.block)].isHeading();
}

// Takes sentences in the order given, headings passed over: the first whatever its length, then
// each further one while the words taken stay within `openingWords`. `stop` ends the walk early.
template <class Walk, class Stop>
std::vector<Sentence> taken(const ReadingPlan& plan, Walk walk, Stop stop) {
    std::vector<Sentence> kept;
    std::int64_t words = 0;
    walk([&](const Sentence& sentence) {
        if (inHeading(plan, sentence)) return true;
        if (stop(sentence)) return false;
        const std::int64_t more = SummaryWriter::words(sentence, plan);
        if (!kept.empty() && words + more > SummaryWriter::openingWords) return false;
        kept.push_back(sentence);
        words += more;
        return true;
    });
    return kept;
}

struct Heading {
    std::int64_t level = 0;
    std::string text;
};

std::vector<Heading> listedHeadings(const Document& document) {
    std::vector<Heading> headings;
    for (const Block& block : document.blocks) {
        const auto* heading = block.kind.as<Block::Kind::Heading>();
        if (!heading) continue;
        std::string text = singleSpaced(block.text());
        if (text.empty()) continue;
        if (Text::graphemeCount(text) > SummaryWriter::headingCharacters)
            text = firstCharacters(text, SummaryWriter::headingCharacters - 1) + "\u2026";
        headings.push_back({heading->level, std::move(text)});
    }
    // Too many: the deepest level goes, level by level, while more than one level is left.
    while (static_cast<std::int64_t>(headings.size()) > SummaryWriter::digestHeadings) {
        const auto [shallowest, deepest] = std::minmax_element(
            headings.begin(), headings.end(), [](const Heading& a, const Heading& b) { return a.level < b.level; });
        if (shallowest->level == deepest->level) break;
        const std::int64_t dropped = deepest->level;
        std::erase_if(headings, [&](const Heading& h) { return h.level == dropped; });
    }
    return SummaryWriter::spread(headings, SummaryWriter::digestHeadings);
}

}  // namespace

std::int64_t SummaryWriter::words(const Sentence& sentence, const ReadingPlan& plan) {
    std::int64_t count = 0;
    for (auto t = sentence.tokens.lower; t < sentence.tokens.upper; ++t)
        if (plan.tokens[static_cast<std::size_t>(t)].kind == ReadingPlan::Token::Kind::word) ++count;
    return count;
}

std::vector<Sentence> SummaryWriter::opening(const ReadingPlan::Section& section, const ReadingPlan& plan) {
    const auto last = std::min<std::int64_t>(section.sentences.upper, static_cast<std::int64_t>(plan.sentences.size()));
    return taken(
        plan,
        [&](const auto& visit) {
            for (auto s = std::max<std::int64_t>(0, section.sentences.lower); s < last; ++s)
                if (!visit(plan.sentences[static_cast<std::size_t>(s)])) return;
        },
        [](const Sentence&) { return false; });
}

std::string SummaryWriter::wholeText(const ReadingPlan& plan) {
    PromptLines lines;
    lines.field("Title", plan.document.title).line("The text, sentence by sentence:");
    std::int64_t paragraphs = 0;
    for (std::size_t i = 0; i < plan.sentences.size(); ++i) {
        const Sentence& sentence = plan.sentences[i];
        if (i == 0 || sentence.block != plan.sentences[i - 1].block)
            lines.blank().line("Paragraph " + std::to_string(++paragraphs) + " (lead " + sentence.id + "):");
        lines.tagged(sentence.id, sentence.text);
    }
    return lines.text();
}

SummaryWriter::Digest SummaryWriter::digest(const ReadingPlan& plan) {
    Digest digest;
    const auto sections = static_cast<std::int64_t>(plan.sections.size());
    PromptLines lines;
    lines.field("Title", plan.document.title)
        .line("The text runs " + std::to_string(plan.wordCount()) + " words in " + std::to_string(sections) +
              " sections. This is a digest of it, not the whole.");

    const std::vector<Heading> headings = listedHeadings(plan.document);
    if (!headings.empty()) {
        std::int64_t base = headings.front().level;
        for (const Heading& heading : headings) base = std::min(base, heading.level);
        lines.blank().line("Headings:");
        for (const Heading& heading : headings) {
            std::string indent;
            for (std::int64_t i = base; i < heading.level; ++i) indent += "  ";
            lines.line(indent + "- " + heading.text);
        }
    }

    std::vector<std::int64_t> indices(static_cast<std::size_t>(sections));
    for (std::int64_t i = 0; i < sections; ++i) indices[static_cast<std::size_t>(i)] = i;
    for (const std::int64_t index : spread(indices, digestOpenings)) {
        const ReadingPlan::Section& section = plan.sections[static_cast<std::size_t>(index)];
        const std::vector<Sentence> shown = opening(section, plan);
        if (shown.empty()) continue;
        std::string header = "Section " + std::to_string(index + 1) + " of " + std::to_string(sections);
        if (section.title && !section.title->empty()) header += ": " + *section.title;
        lines.blank().line(header + ":");
        for (const Sentence& sentence : shown) {
            lines.tagged(sentence.id, sentence.text);
            digest.shown.insert(sentence.id);
        }
    }

    std::vector<Sentence> closing = taken(
        plan,
        [&](const auto& visit) {
            for (auto s = plan.sentences.rbegin(); s != plan.sentences.rend(); ++s)
                if (!visit(*s)) return;
        },
        [&](const Sentence& sentence) { return digest.shown.contains(sentence.id); });
    if (!closing.empty()) {
        std::reverse(closing.begin(), closing.end());
        lines.blank().line("Closing:");
        for (const Sentence& sentence : closing) {
            lines.tagged(sentence.id, sentence.text);
            digest.shown.insert(sentence.id);
        }
    }
    digest.prompt = lines.text();
    return digest;
}

}  // namespace nivlet
