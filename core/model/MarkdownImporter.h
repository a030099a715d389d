#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"
#include "model/Marks.h"
#include "model/MarkdownExtras.h"

namespace nivlet::MarkdownImporter {

// The place a block node stands in: directly in the document, in a block quote, or in a list
// item whose list has `depth`.
struct Container {
    enum class Place { top, quote, item };
    Place place = Place::top;
    std::int64_t depth = 0;

    static Container top() { return {Place::top, 0}; }
    static Container quote() { return {Place::quote, 0}; }
    static Container item(std::int64_t depth) { return {Place::item, depth}; }
};

// Block and inline nodes are followed this many levels deep; deeper content is dropped (blocks)
// or flattened to its plain text (inlines).
inline constexpr int maxNesting = 256;

// What the Markdown imports of one thread left out while a `LeftOut` lives there (the newest
// one, when several are nested): an import never fails for what it leaves out, so a caller that
// must say so watches. Not shared between threads.
class LeftOut {
public:
    LeftOut();
    ~LeftOut();
    LeftOut(const LeftOut&) = delete;
    LeftOut& operator=(const LeftOut&) = delete;

    // Some block nested deeper than `maxNesting` was dropped with everything inside it.
    bool nestedTooDeep() const { return nestedTooDeep_; }

    // Called by the importer: the thread's watcher, if any, is told.
    static void droppedNested();

private:
    LeftOut* outer_;
    bool nestedTooDeep_ = false;
};

// Markdown text in, the finished blocks out. Never fails; empty text gives no blocks.
std::vector<Block> blocks(std::string_view text);

// The same blocks for Markdown in which a blank line outside fenced code closes every block
// open before it (see `MarkdownExtras::Stretches`), read a stretch of about `stretchBytes` at a
// time: each stretch's syntax tree is freed before the next is parsed, so the trees of the
// whole text (several hundred bytes for a one-line paragraph) are never held at once.
std::vector<Block> flatBlocks(std::string_view text, std::size_t stretchBytes = 16 * 1024);

// Front matter stripped, the pre-pass applied, nesting, tables and links capped: the text the
// parser is given, whatever its size (each step is linear).
std::string prepared(std::string_view text);
// The same without a copy: a view of `text` when no step changes it, else of `holder`.
std::string_view prepared(std::string_view text, std::string& holder);

}  // namespace nivlet::MarkdownImporter

namespace nivlet::MarkdownExtras {

// What a raw inline tag means as a style: its name (lower case), whether it closes, its mark.
struct InlineStyle {
    std::string name;
    bool closes = false;
    Marks mark;
    bool operator==(const InlineStyle&) const = default;
};

std::optional<InlineStyle> inlineStyle(std::string_view html);

// Raw HTML that draws (svg, canvas or script) and passes the figure checks.
bool isFigureHTML(std::string_view html);

// "mermaid" and "math" (any case) name embeds; any other language is code.
std::optional<Block::Embed> embed(const std::optional<std::string>& language);

}  // namespace nivlet::MarkdownExtras
