#include "writers/AnswerWriter.h"

#include "platform/Characters.h"
#include "backends/PromptLines.h"
#include "citations/SecretScan.h"

namespace nivlet {

namespace {

constexpr std::size_t passageCharacters = 2000;

std::vector<PassageHit> firstPassages(const std::vector<PassageHit>& passages, std::size_t limit) {
    return {passages.begin(), passages.begin() + static_cast<std::ptrdiff_t>(std::min(limit, passages.size()))};
}

}  // namespace

std::string AnswerWriter::promptText(const PassageHit& passage) {
    std::string text = passage.title;
    if (passage.heading) text += " \u00B7 " + *passage.heading;
    return text + "\n" + firstCharacters(std::string_view(passage.text), passageCharacters);
}

std::vector<AnswerWriter::SecretHit> AnswerWriter::secretHits(const std::string& question,
                                                              const std::optional<std::string>& context,
                                                              const std::vector<PassageHit>& passages,
                                                              std::size_t limit) {
    std::vector<SecretHit> hits;
    const auto scan = [&](const std::string& place, const std::string& text) {
        std::vector<std::string> kinds = SecretScan::kinds(text);
        if (!kinds.empty()) hits.push_back({place, std::move(kinds)});
    };
    scan("your question", question);
    if (context) scan("what goes with it", *context);
    for (const PassageHit& passage : firstPassages(passages, limit)) scan(passage.title, promptText(passage));
    return hits;
}

std::string AnswerWriter::systemPrompt(bool toolRoad, bool hasFolders) const {
    std::string system = inMargin ? marginPrompt() : plainPrompt();
    if (toolRoad) {
        system += toolParagraph();
        if (hasFolders) system += foldersParagraph();
    }
    return system;
}

std::string AnswerWriter::prompt(const std::string& question, const std::vector<PassageHit>& kept) const {
    PromptLines lines;
    lines.field("Question", question).blank();
    if (context) lines.line("Context, not evidence:").line(*context).blank();
    lines.line("Passages:");
    for (std::size_t n = 1; n <= kept.size(); ++n)
        lines.tagged("p" + std::to_string(n), promptText(kept[n - 1])).blank();
    return lines.text();
}

ModelRequest AnswerWriter::request(const std::string& question, const std::vector<PassageHit>& kept, bool toolRoad,
                                   std::optional<ToolEndpoint> endpoint) const {
    ModelRequest request;
    request.model = model;
    request.system = systemPrompt(toolRoad, toolRoad && tools && tools->hasFolders());
    request.prompt = prompt(question, kept);
    request.schema = inMargin ? marginSchema() : plainSchema();
    request.effort = "low";
    request.maxTokens = 1500;
    // Searching and reading the library during the call takes longer than one reply.
    request.timeout = toolRoad ? 240 : 90;
    request.retriesTimeouts = true;
    request.tools = std::move(endpoint);
    return request;
}

AnswerWriter::Outcome AnswerWriter::answer(const std::string& question, const std::vector<PassageHit>& passages,
                                           std::stop_token stop) const {
    const std::shared_ptr<const ModelEngine> screened = engine();
    const std::vector<PassageHit> kept = firstPassages(passages, passageLimit);

    std::optional<PassageAnswer> checkedAnswer;
    if (tools && connection.usesTools()) {
        tools->seed(kept);
        const ToolRegistration registration(*tools);
        const Reply reply = screened->complete<Reply>(request(question, kept, true, registration.endpoint()), stop);
        // Passages the tools showed during the call are citable too: check against the whole ledger.
        checkedAnswer = checked(reply, tools->passages(), inMargin);
    } else {
        const Reply reply = screened->complete<Reply>(request(question, kept, false, std::nullopt), stop);
        checkedAnswer = checked(reply, kept, inMargin);
    }
    if (checkedAnswer) return *std::move(checkedAnswer);
    return NotFound{};
}

}  // namespace nivlet
