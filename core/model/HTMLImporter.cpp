#include "model/HTMLImporter.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "model/DocumentBuilder.h"
#include "model/PlainTextImporter.h"
#include "platform/HTMLTree.h"
#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet::HTMLImporter {

namespace {

constexpr std::array<std::string_view, 43> blockTags{
    "address", "article", "aside", "blockquote", "body", "center", "dd", "details", "dialog", "div", "dl",
    "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
    "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "summary",
    "table", "tbody", "thead", "tfoot", "tr", "td", "th", "ul", "br", "html"};

constexpr std::array<std::string_view, 11> inlineTags{"strong", "b", "em", "i", "cite", "code",
                                                      "kbd", "samp", "tt", "a", "img"};

template <std::size_t N>
bool nameOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isBlockTag(const HTMLNode& node) { return node.isElement() && nameOneOf(node.name, blockTags); }

// Whether the text holds a character other than white space and line breaks.
bool hasVisible(std::string_view text) {
    if (Text::isASCII(text)) {
        return std::any_of(text.begin(), text.end(), [](char c) { return !(c == ' ' || (c >= '\t' && c <= '\r')); });
    }
    return !Text::trimmed(text, Text::isWhitespaceOrNewline).empty();
}

bool anyVisible(const std::vector<Run>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const Run& run) { return hasVisible(run.text); });
}

void appendRuns(std::vector<Run>& to, std::vector<Run>&& more) {
    for (Run& run : more) to.push_back(std::move(run));
}

// A whole decimal number with an optional sign, as a list's "start" attribute gives it.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// How many `pre` elements read as text the thread is inside. Text read from a `pre` may be
// Markdown holding raw HTML with a `pre` of its own, each level decoding one level of entities:
// past a few levels a `pre` is code, so a text cannot make the importers recurse by its size.
thread_local int preformattedTextDepth = 0;
constexpr int maxPreformattedTextDepth = 4;

struct PreformattedText {
    PreformattedText() { ++preformattedTextDepth; }
    ~PreformattedText() { --preformattedTextDepth; }
    PreformattedText(const PreformattedText&) = delete;
    PreformattedText& operator=(const PreformattedText&) = delete;
};

// The working state of one import.
class HTMLWalker {
public:
    DocumentBuilder builder;

    void walk(HTMLNode& element, bool quoted) {
        for (HTMLNode* child : std::vector<HTMLNode*>(element.children)) {
            if (child->isText()) {
                pending_.emplace_back(child->text);
                if (hasVisible(child->text)) hasText_ = true;
            } else if (!child->isElement()) {
                continue;
            } else if (isBlockTag(*child)) {
                flush(quoted);
                block(*child, quoted);
            } else if (!nameOneOf(child->name, inlineTags) && hasBlockChild(*child)) {
                walk(*child, quoted);
            } else {
                gather(*child);
            }
        }
    }

    void flush(bool quoted) {
        if (hasText_ || images_.empty()) {
            if (!pending_.empty()) builder.add(quoted ? Block::Kind::quote() : Block::Kind::paragraph(), pending_);
        } else {
            for (const std::string& alt : images_) builder.add(Block::Kind::image(alt), {});
        }
        pending_.clear();
        images_.clear();
        hasText_ = false;
    }

private:
    std::vector<Run> pending_;
    std::vector<std::string> images_;
    bool hasText_ = false;

    static bool hasBlockChild(const HTMLNode& element) {
        return std::any_of(element.children.begin(), element.children.end(),
                           [](const HTMLNode* child) { return isBlockTag(*child); });
    }

    void gather(HTMLNode& element) {
        std::vector<Run> runs = inlineRuns(element, Marks(), std::nullopt);
        std::vector<std::string> alts = imageTexts(element);
        if (!alts.empty()) {
            for (auto& alt : alts) images_.push_back(std::move(alt));
        } else if (anyVisible(runs)) {
            hasText_ = true;
        }
        appendRuns(pending_, std::move(runs));
    }

    static std::vector<std::string> imageTexts(HTMLNode& element) {
        const std::vector<HTMLNode*> images = element.select("img");
        if (images.empty() || !element.collapsedText().empty()) return {};
        std::vector<std::string> alts;
        for (const HTMLNode* image : images) alts.push_back(image->attribute("alt").value_or(""));
        return alts;
    }

    // The URL a browser reads from an href: control characters and spaces around it stripped, and
    // tabs and line breaks inside it removed.
    static std::optional<std::string> linkTarget(const HTMLNode& anchor) {
        const auto href = anchor.attribute("href");
        if (!href) return std::nullopt;
        std::string target(Text::trimmed(*href, [](UChar32 c) { return c <= 0x20; }));
        std::erase_if(target, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
        if (target.empty()) return std::nullopt;
        return target;
    }

    std::vector<Run> childRuns(const HTMLNode& element, Marks marks, const std::optional<std::string>& url) {
        std::vector<Run> runs;
        for (const HTMLNode* child : element.children) {
            if (child->isText()) {
                runs.emplace_back(child->text, marks, url);
            } else if (child->isElement()) {
                appendRuns(runs, inlineRuns(*child, marks, url));
            }
        }
        return runs;
    }

    std::vector<Run> inlineRuns(const HTMLNode& element, Marks marks, const std::optional<std::string>& url) {
        const std::string& tag = element.name;
        if (tag == "strong" || tag == "b") return childRuns(element, marks | Marks::strong, url);
        if (tag == "em" || tag == "i" || tag == "cite") return childRuns(element, marks | Marks::emphasis, url);
        if (tag == "code" || tag == "kbd" || tag == "samp" || tag == "tt")
            return {Run(element.collapsedText(), marks | Marks::code, url)};
        if (tag == "a") {
            const std::optional<std::string> target = linkTarget(element);
            return childRuns(element, marks | Marks::link, target ? target : url);
        }
        if (tag == "img") {
            const auto alt = element.attribute("alt");
            if (!alt || alt->empty()) return {};
            return {Run(*alt, marks, url)};
        }
        if (tag == "br") return {Run(" ", marks, url)};
        if (nameOneOf(tag, blockTags)) {
            std::vector<Run> runs{Run(" ")};
            appendRuns(runs, childRuns(element, marks, url));
            runs.emplace_back(" ");
            return runs;
        }
        return childRuns(element, marks, url);
    }

    void block(HTMLNode& element, bool quoted) {
        const std::string& tag = element.name;
        if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
            builder.add(Block::Kind::heading(tag[1] - '0'), childRuns(element, Marks(), std::nullopt));
        } else if (tag == "p" || tag == "dt" || tag == "figcaption" || tag == "summary") {
            for (HTMLNode* child : element.children) {
                if (child->isText()) {
                    pending_.emplace_back(child->text);
                    if (hasVisible(child->text)) hasText_ = true;
                } else if (child->isElement()) {
                    gather(*child);
                }
            }
            flush(quoted);
        } else if (tag == "ul" || tag == "ol") {
            list(element, 0);
        } else if (tag == "blockquote") {
            walk(element, true);
            flush(true);
        } else if (tag == "pre") {
            preformatted(element);
        } else if (tag == "table") {
            table(element, quoted);
        } else if (tag == "hr") {
            builder.add(Block::Kind::separator(), {});
        } else if (tag == "br") {
            // The flush before it already ended the paragraph.
        } else {
            walk(element, quoted);
            flush(quoted);
        }
    }

    // Loose runs standing directly in a list, kept apart from the walk's pending runs.
    struct ListState {
        std::int64_t depth;
        bool ordered;
        std::int64_t counter;
        std::vector<Run> loose;
    };

    void flushLoose(ListState& state) {
        if (anyVisible(state.loose)) builder.add(Block::Kind::listItem(state.depth), state.loose);
        state.loose.clear();
    }

    void list(HTMLNode& element, std::int64_t depth) {
        const auto start = element.attribute("start");
        ListState state{depth, element.name == "ol", start ? wholeNumber(*start).value_or(1) : 1, {}};
        listChildren(element, state);
        flushLoose(state);
    }

    void listChildren(HTMLNode& element, ListState& state) {
        for (HTMLNode* child : std::vector<HTMLNode*>(element.children)) {
            if (child->isText()) {
                state.loose.emplace_back(child->text);
            } else if (!child->isElement()) {
                continue;
            } else if (child->name == "li") {
                flushLoose(state);
                listItem(*child, state.depth, state.ordered ? std::optional(state.counter) : std::nullopt);
                ++state.counter;
            } else if (child->name == "ul" || child->name == "ol") {
                flushLoose(state);
                list(*child, state.depth + 1);
            } else if (std::any_of(child->children.begin(), child->children.end(),
                                   [](const HTMLNode* c) { return c->isElement("li"); })) {
                flushLoose(state);
                listChildren(*child, state);
            } else if (isBlockTag(*child)) {
                flushLoose(state);
                block(*child, false);
            } else {
                appendRuns(state.loose, inlineRuns(*child, Marks(), std::nullopt));
            }
        }
    }

    void listItem(HTMLNode& item, std::int64_t depth, std::optional<std::int64_t> ordinal) {
        std::vector<Run> pending;
        bool emitted = false;
        auto flushItem = [&] {
            if (anyVisible(pending)) {
                builder.add(emitted ? Block::Kind::paragraph() : Block::Kind::listItem(depth, ordinal), pending);
                emitted = true;
            }
            pending.clear();
        };
        for (HTMLNode* child : std::vector<HTMLNode*>(item.children)) {
            if (child->isText()) {
                pending.emplace_back(child->text);
            } else if (!child->isElement()) {
                continue;
            } else if (child->name == "br") {
                pending.emplace_back(" ");
            } else if (child->name == "ul" || child->name == "ol") {
                flushItem();
                list(*child, depth + 1);
            } else if (child->name == "p" || child->name == "div") {
                if (emitted) {
                    flushItem();
                    block(*child, false);
                } else {
                    appendRuns(pending, inlineRuns(*child, Marks(), std::nullopt));
                    if (anyVisible(pending)) {
                        builder.add(Block::Kind::listItem(depth, ordinal), pending);
                        emitted = true;
                        pending.clear();
                    }
                }
            } else if (isBlockTag(*child)) {
                flushItem();
                block(*child, false);
            } else {
                appendRuns(pending, inlineRuns(*child, Marks(), std::nullopt));
            }
        }
        flushItem();
    }

    static std::optional<std::string> languageOf(const HTMLNode& element) {
        const std::vector<std::string> classes = element.classNames();
        for (std::string_view prefix : {std::string_view("language-"), std::string_view("lang-")})
            for (const std::string& name : classes)
                if (name.starts_with(prefix)) return name.substr(prefix.size());
        return std::nullopt;
    }

    void preformatted(HTMLNode& pre) {
        const std::vector<HTMLNode*> codes = pre.select("code");
        const HTMLNode* source = codes.empty() ? &pre : codes.front();
        std::optional<std::string> language = languageOf(pre);
        for (std::size_t i = 0; !language && i < codes.size(); ++i) language = languageOf(*codes[i]);

        std::string text;
        std::vector<const HTMLNode*> stack{source};
        while (!stack.empty()) {
            const HTMLNode* node = stack.back();
            stack.pop_back();
            if (node->isText()) {
                text += node->text;
            } else if (node->isElement("br")) {
                text += '\n';
            } else {
                for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
            }
        }
        if (codes.empty() && !language && preformattedTextDepth < maxPreformattedTextDepth && readsAsProse(text)) {
            const PreformattedText inside;
            for (const Block& block : PlainTextImporter::blocks(text)) builder.add(block.kind, block.runs);
            return;
        }
        builder.add(Block::Kind::code(language), {Run(text)});
    }

    void table(HTMLNode& element, bool quoted) {
        std::vector<HTMLNode*> rows;
        for (HTMLNode* child : element.childElements()) {
            if (child->name == "tr") {
                rows.push_back(child);
            } else if (child->name == "thead" || child->name == "tbody" || child->name == "tfoot") {
                for (HTMLNode* row : child->childElements())
                    if (row->name == "tr") rows.push_back(row);
            }
        }
        std::vector<std::vector<HTMLNode*>> cells;
        for (HTMLNode* row : rows) {
            std::vector<HTMLNode*> rowCells;
            for (HTMLNode* cell : row->childElements())
                if (cell->name == "td" || cell->name == "th") rowCells.push_back(cell);
            cells.push_back(std::move(rowCells));
        }
        const std::string role = Text::lowercased(element.attribute("role").value_or(""));
        const bool wideRow = std::any_of(cells.begin(), cells.end(), [](const auto& row) { return row.size() >= 2; });
        bool layout = role == "presentation" || role == "none" || !wideRow;
        for (std::size_t r = 0; !layout && r < cells.size(); ++r)
            for (HTMLNode* cell : cells[r])
                if (!cell->select("p, div, ul, ol, h1, h2, h3, h4, h5, h6, pre, blockquote, table").empty()) layout = true;
        if (layout) {
            for (const auto& row : cells) {
                for (HTMLNode* cell : row) {
                    walk(*cell, quoted);
                    flush(quoted);
                }
            }
            return;
        }
        std::vector<std::vector<std::string>> texts;
        for (const auto& row : cells) {
            std::vector<std::string> rowTexts;
            for (const HTMLNode* cell : row) rowTexts.push_back(cell->collapsedText());
            texts.push_back(std::move(rowTexts));
        }
        builder.add(Block::Kind::table(std::move(texts)), {});
    }
};

// Replaces the content of every element `maxDepth` levels down that still holds elements by
// its text, so the walks above never nest deeper than that.
void capDepth(HTMLDocument& document, HTMLNode& root) {
    std::vector<std::pair<HTMLNode*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [element, depth] = stack.back();
        stack.pop_back();
        const std::vector<HTMLNode*> children = element->childElements();
        if (depth >= maxDepth) {
            if (children.empty()) continue;
            std::string text = element->collapsedText();
            element->removeChildren();
            document.appendText(element, std::move(text));
            continue;
        }
        for (HTMLNode* child : children) stack.emplace_back(child, depth + 1);
    }
}

}  // namespace

bool readsAsProse(std::string_view text) {
    static constexpr std::size_t minWords = 200;
    const auto isWhite = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Words: pieces between white space. Non-ASCII white space is rare in preformatted text,
    // so splitting on ASCII white space is enough for the count.
    std::size_t words = 0;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && isWhite(text[i])) ++i;
        if (i >= text.size()) break;
        ++words;
        while (i < text.size() && !isWhite(text[i])) ++i;
    }
    if (words < minWords) return false;

    std::size_t nonBlank = 0, prose = 0;
    for (std::size_t lineStart = 0; lineStart <= text.size();) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!hasVisible(line)) continue;
        ++nonBlank;
        std::size_t lettered = 0;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && isWhite(line[i])) ++i;
            const std::size_t start = i;
            while (i < line.size() && !isWhite(line[i])) ++i;
            if (i > start) {
                const std::string_view word = line.substr(start, i - start);
                const icu::UnicodeString units = Text::toUTF16(word);
                for (std::int32_t k = 0; k < units.length(); k = units.moveIndex32(k, 1)) {
                    if (u_isalpha(units.char32At(k))) {
                        ++lettered;
                        break;
                    }
                }
            }
        }
        if (lettered >= 5) ++prose;
    }
    if (2 * prose < nonBlank) return false;

    static constexpr std::string_view symbols = "{}[]();=<>$#*\\|_`~^";
    std::size_t visible = 0, symbolCount = 0;
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (Text::isWhitespaceOrNewline(Text::firstScalar(cluster))) continue;
        ++visible;
        if (cluster.size() == 1 && symbols.find(cluster[0]) != std::string_view::npos) ++symbolCount;
    }
    if (!(0.04 * static_cast<double>(visible) > static_cast<double>(symbolCount))) return false;

    static const ICUPattern sentenceEnd(R"(\p{Ll}[.!?](\s|$))");
    try {
        return sentenceEnd.all(text).size() * 60 >= words;
    } catch (const ICUPattern::Unfinished&) {
        return false;  // kept as preformatted code, every character as written
    }
}

std::vector<Block> blocks(HTMLDocument& document, HTMLNode& element) {
    std::vector<HTMLNode*> furniture =
        element.select("script, style, noscript, template, svg, button, input, select, textarea, iframe, canvas");
    std::erase(furniture, &element);
    HTMLNode::removeAll(furniture);
    capDepth(document, element);
    HTMLWalker walker;
    walker.walk(element, false);
    walker.flush(false);
    return walker.builder.finish();
}

std::vector<Block> blocks(std::string_view html) {
    // Pages may hold bytes that are not UTF-8; the text taken from them must be.
    if (!Text::isValidUTF8(html)) return blocks(Text::validUTF8(html));
    HTMLDocument document = HTMLDocument::parse(html);
    HTMLNode* body = document.body();
    if (!body) return {};
    return blocks(document, *body);
}

}  // namespace nivlet::HTMLImporter
