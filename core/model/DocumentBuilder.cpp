#include "model/DocumentBuilder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "model/MarkdownExtras.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// The six characters dropped from text, as UTF-8.
const std::array<std::string_view, 6>& invisibles() {
    static const std::array<std::string_view, 6> set{"\u00AD", "\u200B", "\u200C", "\u200D", "\uFEFF", "\uFFFC"};
    return set;
}

bool isInvisibleScalar(std::string_view text, std::size_t at, std::size_t& length) {
    for (std::string_view c : invisibles()) {
        if (text.substr(at, c.size()) == c) {
            length = c.size();
            return true;
        }
    }
    return false;
}

// A cluster made of invisible characters alone: one of them, or joiners that stand together
// (U+200D followed by U+200C is one cluster).
bool isInvisible(std::string_view cluster) {
    std::size_t at = 0, length = 0;
    while (at < cluster.size() && isInvisibleScalar(cluster, at, length)) at += length;
    return at == cluster.size();
}

// A cluster that would join the character before it: it opens with a combining mark, a
// spacing mark or a joiner.
bool extendsPrevious(std::string_view cluster) {
    const auto kind = u_getIntPropertyValue(Text::firstScalar(cluster), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool isNewline(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// What cleaning wrote last; it carries from one run to the next. White space is dropped at
// the start and after a space.
enum class Written { nothing, space, other };

// Whether `c`, a character outside ASCII, is a cluster of its own that cleaning keeps as it is:
// no white space, no invisible, nothing that joins the character before or after it (its cluster
// break property is "other"). Most are: smart quotes, dashes, accented letters written whole, CJK.
bool keptAlone(UChar32 c) {
    return c >= 0 && c != 0xFFFC && !Text::isWhiteSpace(c) &&
           u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// Cleaning byte by byte, for text whose characters outside ASCII are all kept alone: each
// stretch that goes as it is (no white space but single spaces after something written) is
// copied whole; other white space becomes one space after something written, and nothing
// elsewhere. False, with `out` and `last` as they were, when the text holds another character.
bool appendedByteByByte(std::string& out, std::string_view text, Written& last) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const std::size_t outSize = out.size();
    const Written lastBefore = last;
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < size) {
        std::int32_t end = at;
        Written state = last;
        while (end < size) {
            const char c = text[static_cast<std::size_t>(end)];
            if (static_cast<unsigned char>(c) >= 0x80) {
                UChar32 scalar = 0;
                U8_NEXT(text.data(), end, size, scalar);
                if (!keptAlone(scalar)) {
                    out.resize(outSize);
                    last = lastBefore;
                    return false;
                }
                state = Written::other;
                continue;
            }
            if (c == ' ') {
                if (state != Written::other) break;
                state = Written::space;
            } else if (c >= 0x09 && c <= 0x0D) {
                break;
            } else {
                state = Written::other;
            }
            ++end;
        }
        if (end > at) {
            out.append(text.data() + at, static_cast<std::size_t>(end - at));
            last = state;
        }
        if (end == size) return true;
        if (last == Written::other) {
            out += ' ';
            last = Written::space;
        }
        at = end + 1;
    }
    return true;
}

// One text run of cleaning, appended to `out`.
void appendCleaned(std::string& out, std::string_view text, Written& last) {
    if (appendedByteByByte(out, text, last)) return;
    auto addSpace = [&] {
        if (last == Written::other) {
            out += ' ';
            last = Written::space;
        }
    };
    const auto bounds = Text::graphemeBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (isInvisible(cluster)) continue;
        // A mark left alone after a written space (by a line break or a dropped invisible
        // before it) would join that space the next time the text is cleaned and go with it:
        // it goes now, so that cleaning twice gives what cleaning once gives.
        if (Text::isWhiteSpace(Text::firstScalar(cluster)) || (last == Written::space && extendsPrevious(cluster))) {
            addSpace();
        } else {
            out += cluster;
            last = Written::other;
        }
    }
}

bool isControl(char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }

// A link target or a code language without control characters: they mean nothing in either,
// and Markdown and HTML cannot write them back. A view of `name` itself when it holds none (the
// usual case), else of `holder`; nothing when it held control characters alone.
std::optional<std::string_view> withoutControls(std::optional<std::string_view> name, std::string& holder) {
    if (!name || std::none_of(name->begin(), name->end(), isControl)) return name;
    holder.clear();
    for (const char c : *name)
        if (!isControl(c)) holder += c;
    if (holder.empty()) return std::nullopt;
    return holder;
}

std::optional<std::string> withoutControls(const std::optional<std::string>& name) {
    std::string holder;
    const auto kept = withoutControls(name ? std::optional<std::string_view>(*name) : std::nullopt, holder);
    return kept ? std::optional<std::string>(*kept) : std::nullopt;
}

std::optional<std::string_view> urlOf(const Run& run) {
    return run.url ? std::optional<std::string_view>(*run.url) : std::nullopt;
}
std::optional<std::string_view> urlOf(const RunView& run) { return run.url; }

bool sameURL(const std::optional<std::string>& kept, std::optional<std::string_view> url) {
    return kept.has_value() == url.has_value() && (!kept || *kept == *url);
}

// Every line break ends a line with "\n", as Markdown reads code back: CR LF, CR, form feed and
// the Unicode line and paragraph separators alike. A view of `text` itself when it holds line
// feeds alone (the usual case), else of `holder`.
std::string_view withLineFeeds(std::string_view text, std::string& holder) {
    std::size_t length = 0;
    std::size_t at = MarkdownExtras::nextLineBreak(text, 0, length);
    while (at != std::string_view::npos && text[at] == '\n') at = MarkdownExtras::nextLineBreak(text, at + 1, length);
    if (at == std::string_view::npos) return text;
    holder.reserve(text.size());
    MarkdownExtras::forEachLine(text, [&holder, first = true](std::string_view line) mutable {
        if (!first) holder += '\n';
        first = false;
        holder += line;
        return true;
    });
    return holder;
}

// Whether two runs have the same marks and link target as given (a run of them may merge).
template <class AnyRun>
bool sameStyle(const AnyRun& a, const AnyRun& b) {
    return a.marks == b.marks && urlOf(a) == urlOf(b);
}

template <class AnyRun>
std::vector<Run> cleanedRuns(std::span<const AnyRun> runs) {
    std::vector<Run> out;
    // Room for one run per stretch of one style, and for each stretch's text, made once.
    std::size_t stretches = runs.empty() ? 0 : 1;
    for (std::size_t i = 1; i < runs.size(); ++i) stretches += sameStyle(runs[i - 1], runs[i]) ? 0 : 1;
    out.reserve(stretches);
    Written last = Written::nothing;
    std::string urlHolder;
    std::size_t stretchEnd = 0, stretchBytes = 0;  // the stretch run i stands in; its bytes from i on
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const AnyRun& run = runs[i];
        if (i == stretchEnd) {
            stretchBytes = 0;
            while (stretchEnd < runs.size() && sameStyle(run, runs[stretchEnd])) stretchBytes += runs[stretchEnd++].text.size();
        }
        const std::size_t room = stretchBytes;
        stretchBytes -= run.text.size();
        const std::optional<std::string_view> url = withoutControls(urlOf(run), urlHolder);
        if (!out.empty() && out.back().marks == run.marks && sameURL(out.back().url, url)) {
            appendCleaned(out.back().text, run.text, last);
            continue;
        }
        std::string text;
        text.reserve(room);
        appendCleaned(text, run.text, last);
        if (!text.empty())
            out.emplace_back(std::move(text), run.marks, url ? std::optional<std::string>(*url) : std::nullopt);
    }
    while (!out.empty()) {
        std::string& text = out.back().text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) break;
        out.pop_back();
    }
    return out;
}

}  // namespace

std::vector<Run> DocumentBuilder::cleaned(const std::vector<Run>& runs) {
    return cleanedRuns(std::span<const Run>(runs));
}

std::vector<Run> DocumentBuilder::cleaned(std::span<const RunView> runs) { return cleanedRuns(runs); }

void DocumentBuilder::append(Block::Kind kind, std::vector<Run> runs) {
    blocks.emplace_back(blockID(blocks.size() + 1), std::move(kind), std::move(runs));
}

namespace {

std::string cleanedText(std::string_view text) {
    const RunView run{text, Marks(), std::nullopt};
    std::string out;
    for (const Run& piece : cleanedRuns(std::span<const RunView>(&run, 1))) out += piece.text;
    return out;
}

// The text of runs of either form, joined: a view of the one run's text when there is one.
template <class AnyRun>
std::string_view joinedText(std::span<const AnyRun> runs, std::string& holder) {
    if (runs.size() == 1) return runs.front().text;
    for (const AnyRun& run : runs) holder += run.text;
    return holder;
}

template <class AnyRun>
void addBlock(DocumentBuilder& builder, const Block::Kind& kind, std::span<const AnyRun> runs) {
    using K = Block::Kind;
    if (kind.is<K::Paragraph>() || kind.is<K::Heading>() || kind.is<K::ListItem>() || kind.is<K::Quote>()) {
        std::vector<Run> clean = cleanedRuns(runs);
        if (!clean.empty()) builder.append(kind, std::move(clean));
    } else if (kind.is<K::Code>() || kind.is<K::EmbedSource>()) {
        std::string joined, holder;
        const std::string_view text = withLineFeeds(joinedText(runs, joined), holder);
        const std::string_view body = Text::trimmed(text, isNewline);
        // Blank means nothing but spaces, tabs and line breaks, wherever they stand.
        if (Text::trimmed(body, Text::isWhitespaceOrNewline).empty()) return;
        const auto* code = kind.as<K::Code>();
        std::vector<Run> one;
        one.emplace_back(std::string(body), code ? Marks::code : Marks());
        builder.append(code ? K::code(withoutControls(code->language)) : kind, std::move(one));
    } else if (const auto* table = kind.as<K::Table>()) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : table->rows) {
            std::vector<std::string> cells;
            bool any = false;
            for (const auto& cell : row) {
                cells.push_back(cleanedText(cell));
                any = any || !cells.back().empty();
            }
            if (any) rows.push_back(std::move(cells));
        }
        if (!rows.empty()) builder.append(K::table(std::move(rows)), {});
    } else if (const auto* image = kind.as<K::Image>()) {
        std::string alt = cleanedText(image->alt);
        if (!alt.empty()) builder.append(K::image(std::move(alt)), {});
    } else if (kind.is<K::Separator>()) {
        if (!builder.blocks.empty() && !builder.blocks.back().kind.is<K::Separator>()) builder.append(kind, {});
    }
}

template <class AnyRun>
void addTableOf(DocumentBuilder& builder, const std::vector<std::vector<std::vector<AnyRun>>>& cells,
                const std::vector<std::optional<TableDetail::Alignment>>& alignments) {
    std::vector<std::vector<std::vector<Run>>> kept;
    for (const auto& row : cells) {
        std::vector<std::vector<Run>> cleanRow;
        bool any = false;
        for (const auto& cell : row) {
            cleanRow.push_back(cleanedRuns(std::span<const AnyRun>(cell)));
            any = any || !cleanRow.back().empty();
        }
        if (any) kept.push_back(std::move(cleanRow));
    }
    if (kept.empty()) return;
    std::vector<std::vector<std::string>> rows;
    bool styled = false;
    for (const auto& row : kept) {
        std::vector<std::string> texts;
        for (const auto& cell : row) {
            std::string text;
            for (const Run& run : cell) {
                text += run.text;
                styled = styled || !run.marks.isEmpty();
            }
            texts.push_back(std::move(text));
        }
        rows.push_back(std::move(texts));
    }
    for (const auto& a : alignments) styled = styled || a.has_value();
    builder.append(Block::Kind::table(std::move(rows)), {});
    if (styled) builder.blocks.back().table = TableDetail(std::move(kept), alignments);
}

}  // namespace

void DocumentBuilder::add(const Block::Kind& kind, const std::vector<Run>& runs, std::optional<bool> checked) {
    const std::size_t before = blocks.size();
    add(kind, runs);
    if (blocks.size() > before) blocks.back().checked = checked;
}

void DocumentBuilder::add(const Block::Kind& kind, const std::vector<Run>& runs) {
    addBlock(*this, kind, std::span<const Run>(runs));
}

void DocumentBuilder::addViews(const Block::Kind& kind, std::span<const RunView> runs, std::optional<bool> checked) {
    const std::size_t before = blocks.size();
    addBlock(*this, kind, runs);
    if (blocks.size() > before) blocks.back().checked = checked;
}

void DocumentBuilder::addImage(const std::string& alt, const std::optional<std::string>& source) {
    std::string cleanAlt = cleanedText(alt);
    const std::string sourceText = source.value_or("");
    const std::string_view reference = Text::trimmed(sourceText, Text::isSpaceOrTab);
    if (cleanAlt.empty() && reference.empty()) return;
    append(Block::Kind::image(std::move(cleanAlt)), {});
    if (!reference.empty()) blocks.back().asset = ImageAsset(std::string(reference));
}

void DocumentBuilder::addTable(const std::vector<std::vector<std::vector<Run>>>& cells,
                               const std::vector<std::optional<TableDetail::Alignment>>& alignments) {
    addTableOf(*this, cells, alignments);
}

void DocumentBuilder::addTable(const std::vector<std::vector<std::vector<RunView>>>& cells,
                               const std::vector<std::optional<TableDetail::Alignment>>& alignments) {
    addTableOf(*this, cells, alignments);
}

// Made in one piece: GCC 12 misreads "b" + std::to_string(number) at -O3 as an overflowing copy.
std::string DocumentBuilder::blockID(std::size_t number) {
    std::array<char, 24> digits{'b'};
    const auto end = std::to_chars(digits.data() + 1, digits.data() + digits.size(), number).ptr;
    return std::string(digits.data(), end);
}

std::vector<Block> DocumentBuilder::finish() {
    while (!blocks.empty() && blocks.back().kind.is<Block::Kind::Separator>()) blocks.pop_back();
    std::size_t leading = 0;
    while (leading < blocks.size() && blocks[leading].kind.is<Block::Kind::Separator>()) ++leading;
    blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(leading));
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].id = blockID(i + 1);
    return std::move(blocks);
}

}  // namespace nivlet
