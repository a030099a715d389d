/*
 * Turns a block that is not running text into timed steps for the paced reader. The block's shape
 * chooses the way of stepping: an embed or image gives one label held for a fixed time, a command
 * gives whole lines, and a prose table gives the frames that the reading plan cuts from its data
 * rows. The shape is tested first and the block's kind then supplies the data, so a block whose
 * kind does not fit its shape gives no steps.
 */
#include "reading/InlineFrame.h"

#include <algorithm>

#include "platform/Text.h"
#include "reading/BlockShape.h"
#include "reading/ReadingFrames.h"

namespace nivlet {

namespace {

constexpr double labelSeconds = 0.9;

InlineFrame labelStep(std::string label) { return {{std::move(label)}, 0, {}, "", InlineFrame::Style::label, labelSeconds}; }

// "label · n of N"
std::string countLabel(const std::string& label, std::size_t n, std::size_t of) {
    return label + " · " + std::to_string(n) + " of " + std::to_string(of);
}

std::vector<InlineFrame> commandSteps(const Block& block, const Block::Kind::Code& code, std::int64_t wpm) {
    std::vector<std::string> lines;
    const std::string text = block.text();
    // The bound is inclusive so that a last line without a line break is handled like the others.
    // At the very end the search finds nothing, the end is clamped to the size and the empty piece
    // is dropped; the next start is then past the size, which ends the loop.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const auto line = Text::trimmed(std::string_view(text).substr(at, end - at), Text::isSpaceOrTab);
        if (!line.empty()) lines.emplace_back(line);
        at = end + 1;
    }
    const std::string label = code.language.value_or("Code");
    std::vector<InlineFrame> steps;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Six characters count as one word, and a line counts as at least one. At 300 words a
        // minute a line of 60 characters is 10 words, so 2 seconds × 1.3 = 2.6; a line of 3
        // characters would get 0.26 and is raised to the floor of 0.4.
        const double words = std::max(static_cast<double>(Text::graphemeCount(lines[n])) / 6.0, 1.0);
        const double seconds = std::max(words * 60.0 / static_cast<double>(wpm) * 1.3, InlineFrame::sentenceEndFloor);
        steps.push_back({{lines[n]}, 0, {}, lines.size() > 1 ? countLabel(label, n + 1, lines.size()) : label,
                         InlineFrame::Style::whole, seconds});
    }
    return steps;
}

constexpr std::string_view cellJoiner = "\u00B7";

// The cells of a row after the first, blank ones left out, joined with " · ". The reading plan
// takes the joiner for a word, so one beside a blank cell would be a step of "·" alone.
std::string rowText(const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 1; c < cells.size(); ++c) {
        if (Text::trimmed(cells[c], Text::isWhitespaceOrNewline).empty()) continue;
        // The joiner goes in only once some text stands before it, so the cells "Key", "", "a",
        // "", "b" give "a · b" with no stray joiner.
        if (!text.empty()) text.append(" ").append(cellJoiner).append(" ");
        text += cells[c];
    }
    return text;
}

bool holdsAWord(const std::vector<ReadingFrames::TextFrame>& frames) {
    return std::any_of(frames.begin(), frames.end(), [](const ReadingFrames::TextFrame& frame) {
        return std::any_of(frame.words.begin(), frame.words.end(),
                           [](const std::string& word) { return word != cellJoiner; });
    });
}

// The header row is not stepped; each data row is read as frames of its cells after the first,
// pinned with its first cell. A row with no word but joiners gives no step.
std::vector<InlineFrame> tableSteps(const Block::Kind::Table& table, std::int64_t wpm) {
    std::vector<InlineFrame> steps;
    if (table.rows.size() < 2) return steps;
    const std::size_t rows = table.rows.size() - 1;
    // Row 0 is the header, so a data row's index is also its number in the label. A row skipped
    // below still counts: the pins can go from "1 of 3" to "3 of 3".
    for (std::size_t n = 1; n <= rows; ++n) {
        const auto& cells = table.rows[n];
        const std::string pin = countLabel(cells.empty() ? std::string() : cells.front(), n, rows);
        auto frames = ReadingFrames::framesForText(rowText(cells), wpm, InlineFrame::sentenceEndFloor);
        if (!holdsAWord(frames)) continue;
        for (auto& frame : frames)
            steps.push_back({std::move(frame.words), frame.head, std::move(frame.marks), pin,
                             InlineFrame::Style::frame, frame.seconds});
    }
    return steps;
}

}  // namespace

std::vector<InlineFrame> InlineFrame::steps(const Block& block, std::int64_t wpm) {
    const BlockShape shape(block);
    if (const auto* embed = shape.as<BlockShape::Embed>()) return {labelStep(std::string(embedLabel(embed->embed)))};
    if (shape.is<BlockShape::Image>()) {
        if (const auto* image = block.kind.as<Block::Kind::Image>())
            return {labelStep("Image · " + (image->alt.empty() ? std::string("no description") : image->alt))};
        return {};
    }
    if (shape.is<BlockShape::Command>()) {
        if (const auto* code = block.kind.as<Block::Kind::Code>()) return commandSteps(block, *code, wpm);
        return {};
    }
    if (shape.is<BlockShape::ProseTable>()) {
        if (const auto* table = block.kind.as<Block::Kind::Table>()) return tableSteps(*table, wpm);
    }
    return {};
}

}  // namespace nivlet
