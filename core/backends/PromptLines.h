#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nivlet {

// The message a writer sends under its system prompt, put together line by line. Lines are
// joined, not ended, by line feeds: a blank line sets parts apart, and a message that ends with
// a line feed ends with a blank line. A line may hold line feeds of its own (a block's Markdown,
// a passage's text), which go in as they are.
class PromptLines {
public:
    PromptLines& line(std::string text) {
        lines_.push_back(std::move(text));
        return *this;
    }
    // "label: value"
    PromptLines& field(std::string_view label, std::string_view value) {
        return line(std::string(label) + ": " + std::string(value));
    }
    // "[id] text": an item the model cites or edits by its id.
    PromptLines& tagged(std::string_view id, std::string_view text) { return line(tag(id) + " " + std::string(text)); }
    // "[id]" on a line of its own, then the text and a blank line: a block shown whole.
    PromptLines& shown(std::string_view id, std::string_view text) {
        return line(tag(id)).line(std::string(text)).blank();
    }
    // "- text"
    PromptLines& bullet(std::string_view text) { return line("- " + std::string(text)); }
    PromptLines& blank() { return line({}); }

    std::string text() const {
        std::string joined;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0) joined += '\n';
            joined += lines_[i];
        }
        return joined;
    }

private:
    static std::string tag(std::string_view id) { return "[" + std::string(id) + "]"; }

    std::vector<std::string> lines_;
};

}  // namespace nivlet
