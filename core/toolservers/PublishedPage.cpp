#include "toolservers/PublishedPage.h"

#include "toolservers/AgentArguments.h"
#include "platform/Text.h"

namespace nivlet::PublishedPage {

Request Request::fromArguments(const json& arguments) {
    Request request;
    request.title = AgentLibrary::argument("title", arguments);
    // The text as sent, only tested for blankness: trimming it would turn a page that opens
    // with an indented code block into a paragraph.
    if (const json* markdown = AgentLibrary::value(arguments, "markdown"); markdown && markdown->is_string()) {
        const auto& text = markdown->get_ref<const std::string&>();
        if (!Text::trimmed(text, Text::isWhitespaceOrNewline).empty()) request.markdown = text;
    }
    request.path = AgentLibrary::argument("path", arguments);
    request.project = AgentLibrary::argument("project", arguments);
    request.folder = AgentLibrary::path(AgentLibrary::value(arguments, "folder"));
    return request;
}

Refusal::Refusal(Case errorCase) : Error(std::string(message(errorCase))), case_(errorCase) {}

std::string_view Refusal::message(Case errorCase) {
    switch (errorCase) {
        case Case::nothing: return "Give markdown, or path for a Markdown file in the working folder.";
        case Case::outsideFolder: return "That path is outside the working folder. Send the text as markdown instead.";
        case Case::notFound: return "No file at that path.";
        case Case::tooLarge: return "That file is over 2 MB.";
        case Case::notText: return "That file is not text.";
        case Case::empty: return "Nothing to read in that Markdown.";
    }
    return "";
}

}  // namespace nivlet::PublishedPage
