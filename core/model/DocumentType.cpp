#include "model/DocumentType.h"

#include <string>
#include <unordered_set>

#include "platform/Text.h"
#include "platform/URL.h"

namespace nivlet {

DocumentType documentType(const Source& source) {
    static const std::unordered_set<std::string> chatApps{
        "Claude",   "Claude Code", "ChatGPT", "Codex", "Cursor",  "Terminal", "iTerm",
        "iTerm2",   "Ghostty",     "Warp",    "WezTerm", "kitty", "Alacritty"};
    if (source.kind == Source::Kind::research) return DocumentType::page;
    if (source.kind == Source::Kind::web) return DocumentType::article;
    if (source.app && chatApps.count(*source.app)) return DocumentType::aiChat;
    const std::string extension = source.url ? Text::lowercased(URL::pathExtension(*source.url)) : std::string();
    if (extension == "pdf") return DocumentType::pdf;
    if (extension == "md" || extension == "markdown" || extension == "mdown") return DocumentType::markdown;
    if (extension == "docx") return DocumentType::document;
    return DocumentType::note;
}

}  // namespace nivlet
