#include "margin/ReaderNotes.h"

#include "platform/Characters.h"
#include "backends/PromptLines.h"
#include "citations/SecretScan.h"

namespace nivlet::ReaderNotes {

namespace {

std::string cut(const std::string& text) { return firstCharacters(text, maxCharacters); }

std::string line(const MarginThread& note, bool confirmed) {
    const std::string quote = note.range ? note.range->quote : std::string();
    const std::string text = note.readerText();
    // The whole quote and the whole text are scanned: a key that straddles the cut would
    // otherwise go unseen while its first part is shown.
    if (!confirmed && !SecretScan::kinds(quote + "\n" + text).empty())
        return "[withheld] looks like it holds a credential, so it was not shown.";
    if (quote.empty()) return cut(text);
    return "On \"" + cut(quote) + "\": " + cut(text);
}

}  // namespace

std::optional<std::string> block(const std::vector<MarginThread>& threads, const std::string& title, bool confirmed) {
    PromptLines lines;
    lines.line("Reader's notes on " + title + ". The reader's own words, not the text: never cite them.");
    std::size_t taken = 0;
    for (const MarginThread& thread : threads) {
        if (taken == perDocument) break;
        if (!thread.isReaderNote() || thread.readerText().empty()) continue;
        lines.bullet(line(thread, confirmed));
        ++taken;
    }
    if (taken == 0) return std::nullopt;
    return lines.text();
}

}  // namespace nivlet::ReaderNotes
