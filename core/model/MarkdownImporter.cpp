#include "model/MarkdownImporter.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>
// The node's fields, so that texts are read where the tree holds them.
#include <cmark-gfm/node.h>

static_assert(CMARK_GFM_VERSION == ((0 << 24) | (29 << 16) | (0 << 8) | 6),
              "texts are read from the node's fields as cmark-gfm 0.29.0.gfm.6 lays them out: check "
              "<cmark-gfm/node.h> of this version before moving on");

#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "model/DocumentBuilder.h"
#include "model/FigureCheck.h"
#include "model/HTMLImporter.h"
#include "model/MarkdownStretches.h"
#include "platform/HTMLTree.h"
#include "platform/ICUPattern.h"

namespace nivlet {

namespace MarkdownExtras {

std::optional<InlineStyle> inlineStyle(std::string_view html) {
    static const ICUPattern tag(R"(^<\s*+/?\s*+[A-Za-z]++)");
    std::optional<ICUPattern::Match> match;
    try {
        match = tag.first(shortenedSpaceRuns(html));
    } catch (const ICUPattern::Unfinished&) {
        return std::nullopt;
    }
    if (!match) return std::nullopt;
    const std::string& text = match->text();
    InlineStyle style;
    style.closes = text.find('/') != std::string::npos;
    for (const char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            style.name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string& n = style.name;
    if (n == "kbd" || n == "code" || n == "samp" || n == "tt") style.mark = Marks::code;
    else if (n == "s" || n == "del" || n == "strike") style.mark = Marks::strike;
    else if (n == "b" || n == "strong") style.mark = Marks::strong;
    else if (n == "i" || n == "em") style.mark = Marks::emphasis;
    else return std::nullopt;
    return style;
}

bool isFigureHTML(std::string_view html) { return FigureCheck::draws(html) && !FigureCheck::problem(html); }

std::optional<Block::Embed> embed(const std::optional<std::string>& language) {
    if (!language) return std::nullopt;
    std::string lower = *language;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "mermaid") return Block::Embed::mermaid;
    if (lower == "math") return Block::Embed::math;
    return std::nullopt;
}

}  // namespace MarkdownExtras

namespace MarkdownImporter {

namespace {

thread_local LeftOut* watching = nullptr;

}  // namespace

LeftOut::LeftOut() : outer_(watching) { watching = this; }

LeftOut::~LeftOut() { watching = outer_; }

void LeftOut::droppedNested() {
    if (watching != nullptr) watching->nestedTooDeep_ = true;
}

namespace {

using Node = cmark_node;

struct TreeDeleter {
    void operator()(Node* node) const { cmark_node_free(node); }
};
struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

std::string_view nodeTypeName(Node* node) {
    const char* name = cmark_node_get_type_string(node);
    return name ? std::string_view(name) : std::string_view();
}

// A node's children, walked in place rather than gathered into a list (no node is freed while
// its parent's children are walked).
class Children {
public:
    struct Iterator {
        Node* node;
        Node* operator*() const { return node; }
        Iterator& operator++() {
            node = cmark_node_next(node);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node != other.node; }
    };

    explicit Children(Node* parent) : first_(cmark_node_first_child(parent)) {}
    Iterator begin() const { return {first_}; }
    Iterator end() const { return {nullptr}; }
    bool empty() const { return first_ == nullptr; }

private:
    Node* first_;
};

Children children(Node* node) { return Children(node); }

std::string_view view(const cmark_chunk& chunk) {
    if (chunk.len <= 0) return {};
    return {reinterpret_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.len)};
}

// The text of a text node, code span, raw HTML or code block, read where the node holds it:
// `cmark_node_get_literal` would first copy most of them into a C string of their own.
std::string_view literal(Node* node) {
    switch (node->type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            return view(node->as.literal);
        case CMARK_NODE_CODE_BLOCK:
            return view(node->as.code.literal);
        default:
            return {};
    }
}

// The destination of a link or an image, in place (empty when it has none).
std::string_view linkDestination(Node* node) { return view(node->as.link.url); }

// The texts of all text nodes and code spans inside `node`, a space for each break. Walks with
// an explicit stack, so any depth is safe.
std::string plainText(Node* node) {
    std::string out;
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* current = stack.back();
        stack.pop_back();
        switch (cmark_node_get_type(current)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
                out += literal(current);
                continue;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                out += ' ';
                continue;
            default:
                break;
        }
        for (Node* child = cmark_node_last_child(current); child; child = cmark_node_previous(child))
            stack.push_back(child);
    }
    return out;
}

// A raw inline "br" tag, in any letter case, with or without a slash.
bool isLineBreakTag(std::string_view html) {
    static const ICUPattern lineBreak(R"((?i)^<br\s*+/?>$)");
    try {
        return lineBreak.matchesWhole(shortenedSpaceRuns(html));
    } catch (const ICUPattern::Unfinished&) {
        return false;
    }
}

// How many bytes of link targets the runs of one import may hold in all.
std::size_t maxURLBytes(std::size_t textSize) { return 4 * std::max<std::size_t>(textSize, 100'000); }

bool isBlankText(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

using URL = std::optional<std::string_view>;
using Runs = std::vector<RunView>;

// One import: the builder, the nesting counter and the walk over the syntax tree. Runs are
// views into the tree, which lives until the block made of them is in the builder.
class Converter {
public:
    DocumentBuilder builder;

    void addBlock(Node* node, Container container) {
        if (nesting >= maxNesting) {
            LeftOut::droppedNested();
            return;
        }
        ++nesting;
        convert(node, container);
        --nesting;
    }

    // Appends the runs of the sibling nodes from `first` up to `stop` (not included; null for
    // the end) to `out`.
    void runs(Runs& out, Node* first, Node* stop, Marks marks, URL url, int depth) {
        if (depth >= maxNesting) {
            for (Node* node = first; node != stop; node = cmark_node_next(node)) addRun(out, kept(plainText(node)), marks, url);
            return;
        }
        // The open inline tags of this list of nodes. A closing tag removes the latest entry of
        // its name, and a name always stands for the same mark, so counting entries per name
        // is enough; the count keeps long runs of tags linear.
        std::map<std::string, std::pair<std::size_t, Marks>> open;
        for (Node* node = first; node != stop; node = cmark_node_next(node)) {
            Marks current = marks;
            for (const auto& [name, entry] : open)
                if (entry.first > 0) current.insert(entry.second);
            switch (cmark_node_get_type(node)) {
                case CMARK_NODE_TEXT:
                    addRun(out, literal(node), current, url);
                    break;
                case CMARK_NODE_CODE:
                    addRun(out, literal(node), current | Marks::code, url);
                    break;
                case CMARK_NODE_EMPH:
                    childRuns(out, node, current | Marks::emphasis, url, depth + 1);
                    break;
                case CMARK_NODE_STRONG:
                    childRuns(out, node, current | Marks::strong, url, depth + 1);
                    break;
                case CMARK_NODE_LINK:
                    childRuns(out, node, current | Marks::link, linkDestination(node), depth + 1);
                    break;
                case CMARK_NODE_IMAGE: {
                    std::string alt = plainText(node);
                    if (!alt.empty()) addRun(out, kept(std::move(alt)), current, url);
                    break;
                }
                case CMARK_NODE_SOFTBREAK:
                case CMARK_NODE_LINEBREAK:
                    addRun(out, " ", current, url);
                    break;
                case CMARK_NODE_HTML_INLINE: {
                    const std::string_view html = literal(node);
                    if (isLineBreakTag(html)) {
                        addRun(out, " ", current, url);
                    } else if (const auto style = MarkdownExtras::inlineStyle(html)) {
                        auto& entry = open[style->name];
                        entry.second = style->mark;
                        if (!style->closes) {
                            ++entry.first;
                        } else if (entry.first > 0) {
                            --entry.first;
                        }
                    }
                    break;
                }
                default:
                    if (nodeTypeName(node) == "strikethrough") {
                        childRuns(out, node, current | Marks::strike, url, depth + 1);
                    } else {
                        childRuns(out, node, current, url, depth + 1);
                    }
                    break;
            }
        }
    }

    void childRuns(Runs& out, Node* node, Marks marks, URL url, int depth) {
        runs(out, cmark_node_first_child(node), nullptr, marks, url, depth);
    }

    explicit Converter(std::size_t textSize) : urlBudget_(maxURLBytes(textSize)) {}

private:
    int nesting = 0;
    // Link targets the runs may still hold, in bytes: a short text can name one long target
    // thousands of times, and each run keeps its own copy.
    std::size_t urlBudget_;
    // Texts the tree does not hold as they are read (an image's alt, a flattened node), kept
    // until the block they belong to is in the builder; a deque, so adding one moves no other.
    std::deque<std::string> made_;
    Runs scratch_;  // the runs of the block being converted

    std::string_view kept(std::string text) { return made_.emplace_back(std::move(text)); }

    // A run with the link mark and url, or, once the document's runs hold their share of link
    // targets, the same text without them.
    void addRun(Runs& out, std::string_view text, Marks marks, URL url) {
        if (url && url->size() <= urlBudget_) {
            urlBudget_ -= url->size();
            out.push_back({text, marks, url});
            return;
        }
        if (url) marks.remove(Marks::link);
        out.push_back({text, marks, std::nullopt});
    }

    // The block of `kind` made of the inline content of `node`.
    void addInline(const Block::Kind& kind, Node* node, std::optional<bool> checked = std::nullopt) {
        scratch_.clear();
        childRuns(scratch_, node, Marks(), std::nullopt, 0);
        builder.addViews(kind, scratch_, checked);
        made_.clear();
    }

    void convert(Node* node, Container container) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_HEADING:
                addInline(Block::Kind::heading(cmark_node_get_heading_level(node)), node);
                return;
            case CMARK_NODE_PARAGRAPH:
                addParagraph(node, container);
                return;
            case CMARK_NODE_LIST:
                addList(node, container);
                return;
            case CMARK_NODE_BLOCK_QUOTE:
                for (Node* child : children(node)) addBlock(child, Container::quote());
                return;
            case CMARK_NODE_CODE_BLOCK:
                addCode(node);
                return;
            case CMARK_NODE_THEMATIC_BREAK:
                builder.add(Block::Kind::separator(), {});
                return;
            case CMARK_NODE_HTML_BLOCK:
                addHTML(literal(node));
                return;
            default:
                break;
        }
        if (nodeTypeName(node) == "table") {
            addTable(node);
            return;
        }
        for (Node* child : children(node)) addBlock(child, container);
    }

    // The paragraph's images as alt text and source, when it holds images and nothing else.
    std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> imageOnly(Node* paragraph) {
        std::vector<std::pair<std::string, std::optional<std::string>>> images;
        auto addImage = [&images](Node* image) {
            images.emplace_back(plainText(image), std::string(linkDestination(image)));
        };
        for (Node* child : children(paragraph)) {
            switch (cmark_node_get_type(child)) {
                case CMARK_NODE_IMAGE:
                    addImage(child);
                    break;
                case CMARK_NODE_LINK: {
                    const auto inside = children(child);
                    if (inside.empty()) return std::nullopt;
                    for (Node* image : inside) {
                        if (cmark_node_get_type(image) != CMARK_NODE_IMAGE) return std::nullopt;
                        addImage(image);
                    }
                    break;
                }
                case CMARK_NODE_TEXT:
                    if (!isBlankText(literal(child))) return std::nullopt;
                    break;
                case CMARK_NODE_SOFTBREAK:
                case CMARK_NODE_LINEBREAK:
                    break;
                default:
                    return std::nullopt;
            }
        }
        if (images.empty()) return std::nullopt;
        return images;
    }

    // A term line followed by lines that begin with ": " gives one item per such line.
    std::optional<std::vector<Runs>> definitionItems(Node* paragraph) {
        Node* firstBreak = cmark_node_first_child(paragraph);
        while (firstBreak && cmark_node_get_type(firstBreak) != CMARK_NODE_SOFTBREAK) firstBreak = cmark_node_next(firstBreak);
        if (!firstBreak || firstBreak == cmark_node_first_child(paragraph)) return std::nullopt;
        // Most paragraphs fail on their second line's opening text, known without its runs.
        if (Node* second = cmark_node_next(firstBreak); second && cmark_node_get_type(second) == CMARK_NODE_TEXT) {
            const std::string_view opening = literal(second);
            if (!(opening.starts_with(": ") || opening.starts_with(":\t"))) return std::nullopt;
        }
        // Each line as its first node and the soft break after it (null for the last line).
        std::vector<std::pair<Node*, Node*>> lines;
        Node* lineStart = cmark_node_first_child(paragraph);
        for (Node* child = lineStart; child; child = cmark_node_next(child)) {
            if (cmark_node_get_type(child) != CMARK_NODE_SOFTBREAK) continue;
            lines.emplace_back(lineStart, child);
            lineStart = cmark_node_next(child);
        }
        lines.emplace_back(lineStart, nullptr);
        std::vector<Runs> definitions;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            Runs line;
            runs(line, lines[i].first, lines[i].second, Marks(), std::nullopt, 0);
            if (line.empty() || !line.front().marks.isEmpty()) return std::nullopt;
            std::string_view& first = line.front().text;
            if (!(first.starts_with(": ") || first.starts_with(":\t"))) return std::nullopt;
            first.remove_prefix(2);
            definitions.push_back(std::move(line));
        }
        Runs term;
        runs(term, lines.front().first, lines.front().second, Marks(), std::nullopt, 0);
        std::vector<Runs> items;
        for (auto& definition : definitions) {
            Runs item = term;
            item.push_back({": ", Marks(), std::nullopt});
            item.insert(item.end(), definition.begin(), definition.end());
            items.push_back(std::move(item));
        }
        return items;
    }

    void addParagraph(Node* node, Container container) {
        if (const auto images = imageOnly(node)) {
            for (const auto& [alt, source] : *images) builder.addImage(alt, source);
            return;
        }
        if (const auto items = definitionItems(node)) {
            for (const auto& item : *items) builder.addViews(Block::Kind::listItem(0), item);
            made_.clear();
            return;
        }
        addInline(container.place == Container::Place::quote ? Block::Kind::quote() : Block::Kind::paragraph(), node);
    }

    void addList(Node* list, Container container) {
        const std::int64_t depth = container.place == Container::Place::item ? container.depth + 1 : 0;
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        const std::int64_t start = cmark_node_get_list_start(list);
        std::int64_t position = 0;
        for (Node* item : children(list)) {
            std::optional<std::int64_t> ordinal;
            if (ordered) ordinal = start + position;
            ++position;
            std::optional<bool> checked;
            if (nodeTypeName(item) == "tasklist") checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
            bool itemBlockMade = false;
            for (Node* child : children(item)) {
                if (!itemBlockMade && cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH && !imageOnly(child)) {
                    itemBlockMade = true;
                    addInline(Block::Kind::listItem(depth, ordinal), child, checked);
                    continue;
                }
                addBlock(child, Container::item(depth));
            }
        }
    }

    void addCode(Node* node) {
        std::optional<std::string> language;
        std::string_view word = view(node->as.code.info);
        const std::size_t space = word.find_first_of(" \t");
        if (space != std::string_view::npos) word = word.substr(0, space);
        if (!word.empty()) language = std::string(word);
        const RunView code{literal(node), Marks(), std::nullopt};
        if (language == "html-figure") {
            addHTML(code.text);
        } else if (const auto kind = MarkdownExtras::embed(language)) {
            builder.addViews(Block::Kind::embed(*kind), {&code, 1});
        } else {
            builder.addViews(Block::Kind::code(language), {&code, 1});
        }
    }

    void addTable(Node* table) {
        std::vector<std::vector<Runs>> cells;
        for (Node* row : children(table)) {
            std::vector<Runs> cellRuns;
            for (Node* cell : children(row)) childRuns(cellRuns.emplace_back(), cell, Marks(), std::nullopt, 0);
            cells.push_back(std::move(cellRuns));
        }
        std::vector<std::optional<TableDetail::Alignment>> alignments;
        const std::uint16_t columns = cmark_gfm_extensions_get_table_columns(table);
        const std::uint8_t* aligned = cmark_gfm_extensions_get_table_alignments(table);
        for (std::uint16_t c = 0; aligned && c < columns; ++c) {
            switch (aligned[c]) {
                case 'l': alignments.emplace_back(TableDetail::Alignment::leading); break;
                case 'c': alignments.emplace_back(TableDetail::Alignment::center); break;
                case 'r': alignments.emplace_back(TableDetail::Alignment::trailing); break;
                default: alignments.emplace_back(); break;
            }
        }
        builder.addTable(cells, alignments);
        made_.clear();
    }

    void addHTML(std::string_view html) {
        if (MarkdownExtras::isFigureHTML(html)) {
            const RunView figure{html, Marks(), std::nullopt};
            builder.addViews(Block::Kind::embed(Block::Embed::html), {&figure, 1});
            return;
        }
        HTMLDocument document = HTMLDocument::parse(html);
        HTMLNode* body = document.body();
        if (!body) return;
        for (Block& block : HTMLImporter::blocks(document, *body)) {
            // The provisional id the builder gives (finish numbers the blocks again).
            block.id.assign(1, 'b');
            block.id += std::to_string(builder.blocks.size() + 1);
            builder.blocks.push_back(std::move(block));
        }
    }
};

cmark_syntax_extension* extension(const char* name) {
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    return cmark_find_syntax_extension(name);
}

std::unique_ptr<Node, TreeDeleter> parsed(std::string_view input) {
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_SMART));
    for (const char* name : {"table", "strikethrough", "tasklist"})
        if (cmark_syntax_extension* found = extension(name)) cmark_parser_attach_syntax_extension(parser.get(), found);
    cmark_parser_feed(parser.get(), input.data(), input.size());
    return std::unique_ptr<Node, TreeDeleter>(cmark_parser_finish(parser.get()));
}

// Each top-level node is freed once converted, so the tree and the blocks made from it are not
// both held whole.
void convertTopLevel(Converter& converter, std::unique_ptr<Node, TreeDeleter> document) {
    if (!document) return;
    for (Node* node = cmark_node_first_child(document.get()); node;) {
        Node* next = cmark_node_next(node);
        converter.addBlock(node, Container::top());
        cmark_node_free(node);
        node = next;
    }
}

}  // namespace

std::vector<Block> blocks(std::string_view text) {
    std::string holder;
    const std::string_view input = prepared(text, holder);
    std::unique_ptr<Node, TreeDeleter> document = parsed(input);
    Converter converter(input.size());
    // Most top-level nodes make one block: room for that many, so few blocks move.
    std::size_t topLevel = 0;
    for (Node* node = document ? cmark_node_first_child(document.get()) : nullptr; node; node = cmark_node_next(node))
        ++topLevel;
    converter.builder.blocks.reserve(topLevel);
    convertTopLevel(converter, std::move(document));
    return converter.builder.finish();
}

std::vector<Block> flatBlocks(std::string_view text, std::size_t stretchBytes) {
    std::string holder;
    const std::string_view input = prepared(text, holder);
    const MarkdownExtras::Stretches stretches = MarkdownExtras::stretches(input, stretchBytes);
    // One converter for all stretches: block ids and the link budget run on as in one parse.
    Converter converter(input.size());
    converter.builder.blocks.reserve(stretches.paragraphs);
    std::size_t start = 0;
    for (const std::size_t end : stretches.ends) {
        convertTopLevel(converter, parsed(input.substr(start, end - start)));
        start = end;
    }
    return converter.builder.finish();
}

}  // namespace MarkdownImporter

}  // namespace nivlet
