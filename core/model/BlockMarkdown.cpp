#include "model/BlockMarkdown.h"

#include <algorithm>

#include "model/MarkdownImporter.h"
#include "platform/Text.h"

namespace nivlet::BlockMarkdown {

namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const auto part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const auto part : parts) out += part;
    return out;
}

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string escaped(std::string_view text) {
    static constexpr std::string_view special = "\\*_`[]~";
    std::string out;
    out.reserve(text.size() + 4);
    // The characters are ASCII, so a byte test sees whole characters: no byte of a multi-byte
    // character is ASCII.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // "<" before a tag or autolink and "&" before an entity would be read as markup.
        // Two hyphens and three dots would come back as a dash and an ellipsis.
        const bool markup = (c == '<' && (isAsciiAlnum(next) || next == '/' || next == '!' || next == '?')) ||
                            (c == '&' && (isAsciiAlnum(next) || next == '#')) || (c == '-' && next == '-') ||
                            (c == '.' && next == '.');
        if (markup || special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::size_t longestRun(std::string_view text, char c) {
    std::size_t longest = 0, current = 0;
    for (const char x : text) {
        current = x == c ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// A code span that reads back as exactly `text`: longer backtick runs than any inside, and a
// space of padding where the text would otherwise touch the delimiters or lose its own spaces.
std::string codeSpan(std::string_view text) {
    const std::size_t inside = longestRun(text, '`');
    if (inside == 0 && !(text.size() >= 2 && text.front() == ' ' && text.back() == ' ' &&
                         text.find_first_not_of(' ') != std::string_view::npos))
        return joined({"`", text, "`"});
    const std::string fence(inside + 1, '`');
    const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`' || text.front() == ' ' || text.back() == ' ');
    const std::string_view padding = pad ? " " : "";
    return joined({fence, padding, text, padding, fence});
}

// A link or image target; the bracketed form where a bare one would end early or break.
std::string destination(std::string_view url) {
    const bool awkward = url.empty() || std::any_of(url.begin(), url.end(), [](char c) {
        return c == ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '\\' || (c >= 0 && c < 0x20);
    });
    if (!awkward) return std::string(url);
    std::string out = "<";
    for (const char c : url) {
        if (c == '<' || c == '>' || c == '\\') out += '\\';
        out += c;
    }
    out += '>';
    return out;
}

std::string runMarkdown(const Run& run) {
    const bool code = run.marks.contains(Marks::code);
    const std::string body = code ? codeSpan(run.text) : escaped(run.text);
    std::size_t lead = 0;
    while (lead < body.size() && body[lead] == ' ') ++lead;
    if (lead == body.size()) return run.text;  // empty or only spaces: no marks written
    std::size_t trail = 0;
    while (trail < body.size() - lead && body[body.size() - 1 - trail] == ' ') ++trail;
    std::string core = body.substr(lead, body.size() - lead - trail);
    if (run.marks.contains(Marks::emphasis)) core = joined({"*", core, "*"});
    if (run.marks.contains(Marks::strong)) core = joined({"**", core, "**"});
    if (run.marks.contains(Marks::strike)) core = joined({"~~", core, "~~"});
    if (run.marks.contains(Marks::link) && run.url) core = joined({"[", core, "](", destination(*run.url), ")"});
    return body.substr(0, lead) + core + body.substr(body.size() - trail);
}

// Inline text that reads back as the same kind of block: a leading marker that would start a
// heading, list, quote, table, fence, thematic break or HTML block is escaped.
std::string guardedStart(std::string text) {
    if (text.empty()) return text;
    static constexpr std::string_view starters = "#>-+|<=";
    if (starters.find(text[0]) != std::string_view::npos) return joined({"\\", text});
    std::size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(digits), '\\');
    return text;
}

std::string fenced(std::string_view info, std::string_view code) {
    // Backticks unless the info string holds one (not allowed there); either way longer than
    // any run of the fence character inside.
    const char c = info.find('`') == std::string_view::npos ? '`' : '~';
    const std::string fence(std::max<std::size_t>(3, longestRun(code, c) + 1), c);
    return joined({fence, info, "\n", code, "\n", fence});
}

}  // namespace

std::string inlineText(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& run : runs) out += runMarkdown(run);
    return out;
}

std::string text(const Block& block) {
    const auto& kind = block.kind;
    if (const auto* heading = kind.as<Block::Kind::Heading>()) {
        const auto level = std::clamp<std::int64_t>(heading->level, 1, 6);
        std::string inner = guardedStart(inlineText(block.runs));
        // A closing run of "#" after a space would be read as the heading's optional end.
        if (!inner.empty() && inner.back() == '#') inner.insert(inner.end() - 1, '\\');
        return joined({std::string(static_cast<std::size_t>(level), '#'), " ", inner});
    }
    if (const auto* item = kind.as<Block::Kind::ListItem>()) {
        std::string out = item->ordinal ? joined({std::to_string(*item->ordinal), ". "}) : std::string("- ");
        if (block.checked) out += *block.checked ? "[x] " : "[ ] ";
        return out + guardedStart(inlineText(block.runs));
    }
    if (kind.is<Block::Kind::Paragraph>()) return guardedStart(inlineText(block.runs));
    if (kind.is<Block::Kind::Quote>()) return joined({"> ", guardedStart(inlineText(block.runs))});
    if (const auto* code = kind.as<Block::Kind::Code>()) return fenced(code->language.value_or(""), block.text());
    if (const auto* embed = kind.as<Block::Kind::EmbedSource>()) {
        switch (embed->embed) {
            case Block::Embed::mermaid: return fenced("mermaid", block.text());
            case Block::Embed::math: return fenced("math", block.text());
            case Block::Embed::html: return block.text();
        }
    }
    if (kind.is<Block::Kind::Separator>()) return "---";
    if (const auto* image = kind.as<Block::Kind::Image>()) {
        const std::string source = block.asset ? block.asset->source : std::string();
        return joined({"![", escaped(image->alt), "](", source.empty() ? std::string() : destination(source), ")"});
    }
    const auto* table = kind.as<Block::Kind::Table>();
    if (!table || table->rows.empty()) return {};
    auto cellText = [&](std::size_t row, std::size_t column) {
        const std::string& plain = table->rows[row][column];
        std::string cell;
        if (block.table) {
            if (const auto styled = block.table->runs(static_cast<std::int64_t>(row), static_cast<std::int64_t>(column), plain))
                cell = inlineText(*styled);
            else
                cell = escaped(plain);
        } else {
            cell = escaped(plain);
        }
        std::string out;
        for (const char c : cell) {
            if (c == '|') out += '\\';
            out += c;
        }
        return out;
    };
    auto rowLine = [&](std::size_t row) {
        std::string line = "| ";
        for (std::size_t c = 0; c < table->rows[row].size(); ++c) {
            if (c > 0) line += " | ";
            line += cellText(row, c);
        }
        line += " |";
        return line;
    };
    const std::size_t columns = table->rows.front().size();
    std::string alignment = "| ";
    for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) alignment += " | ";
        std::optional<TableDetail::Alignment> aligned;
        if (block.table && c < block.table->alignments.size()) aligned = block.table->alignments[c];
        if (!aligned) alignment += "---";
        else if (*aligned == TableDetail::Alignment::leading) alignment += ":---";
        else if (*aligned == TableDetail::Alignment::center) alignment += ":---:";
        else alignment += "---:";
    }
    alignment += " |";
    std::string out = joined({rowLine(0), "\n", alignment});
    for (std::size_t r = 1; r < table->rows.size(); ++r) {
        out += '\n';
        out += rowLine(r);
    }
    return out;
}

std::vector<Run> runs(std::string_view markdown) {
    std::vector<Run> out;
    for (const Block& block : MarkdownImporter::blocks(markdown)) {
        if (block.runs.empty()) continue;
        if (!out.empty()) out.emplace_back(" ");
        out.insert(out.end(), block.runs.begin(), block.runs.end());
    }
    if (out.empty()) out.emplace_back(std::string(markdown));
    return out;
}

}  // namespace nivlet::BlockMarkdown
