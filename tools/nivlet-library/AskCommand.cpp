#include "AskCommand.h"

#include <iostream>

#include "ReaderConnection.h"
#include "Shown.h"
#include "writers/AnswerRequest.h"
#include "toolservers/LibraryToolSession.h"
#include "toolservers/LibraryWriterTools.h"
#include "library/PassageWidening.h"
#include "platform/GregorianDates.h"

namespace nivlet::tools {

const char* const askUsage =
    "  ask [--engine api|claude|codex] [--cli PATH] [--model M] [--api-base URL] [--margin] [--send-secrets]\n"
    "      DOCUMENT QUESTION...\n"
    "                  answer QUESTION from the passages of DOCUMENT through a model: the API key in\n"
    "                  ANTHROPIC_API_KEY, or a signed-in claude or codex; prints the sentences whose\n"
    "                  citations check out, each with its quotes; --margin answers as a margin note;\n"
    "                  claude and codex may also search and read the document while they answer\n";

namespace {

void printAnswer(const PassageAnswer& answer, std::ostream& out) {
    for (const PassageAnswer::Sentence& sentence : answer.sentences) {
        out << shown(sentence.text);
        for (const PassageAnswer::Citation& citation : sentence.citations) out << " [" << citation.number << "]";
        out << "\n";
        for (const PassageAnswer::Citation& citation : sentence.citations) {
            const PassageHit& passage = answer.passages[citation.number - 1];
            out << "  [" << citation.number << "] " << shown(passage.title) << ", block " << passage.block << ": \""
                << shown(citation.quote) << "\"\n";
        }
    }
    if (answer.unsaid) out << "unsaid: " << shown(*answer.unsaid) << "\n";
    if (answer.dropped > 0)
        out << answer.dropped << (answer.dropped == 1 ? " sentence" : " sentences") << " dropped: not traced\n";
}

}  // namespace

int answerQuestion(LibraryStore& store, const DocumentQuestion& asked, const ModelConnection& connection,
                   std::ostream& out, Date now) {
    const GregorianDates calendar(Calendar::current());
    const auto found = PassageSearch::searchPassages(store, asked.question, PassageSearch::Scope::library,
                                                     static_cast<std::int64_t>(AnswerWriter::maxPassages), now,
                                                     calendar, std::vector<UUID>{asked.document});
    if (!found || found->hits.empty()) {
        out << "no passage of the document matches the question\n";
        return 1;
    }

    AnswerRequest request;
    request.question = asked.question;
    request.passages = found->hits;
    request.confirmed = asked.confirmed;
    request.model = asked.model;
    request.inMargin = asked.inMargin;
    // A back-end that can use tools may search and read the document itself while it answers.
    if (connection.usesTools())
        request.tools = std::make_shared<LibraryWriterTools>(std::make_shared<LibraryToolSession>(
            store, LibraryToolSession::Scope::document(asked.document), asked.confirmed, std::vector<FolderSource>{},
            [now] { return now; }));
    out << found->hits.size() << (found->hits.size() == 1 ? " passage" : " passages") << " sent\n";

    const std::optional<AnswerPhase> phase = request.run(connection);
    if (!phase) return 1;
    if (const auto* answered = std::get_if<AnswerPhase::Answered>(&phase->value)) {
        printAnswer(answered->answer, out);
        return 0;
    }
    if (std::holds_alternative<AnswerPhase::NotFound>(phase->value)) {
        out << "not answered by the passages\n";
        return 0;
    }
    if (const auto* blocked = std::get_if<AnswerPhase::Blocked>(&phase->value)) {
        for (const AnswerWriter::SecretHit& hit : blocked->hits)
            out << "not sent: " << shown(hit.place) << " holds " << shown(SecretHeld::named(hit.kinds)) << "\n";
        out << "(--send-secrets sends it anyway)\n";
        return 1;
    }
    const auto& failed = std::get<AnswerPhase::Failed>(phase->value);
    out << shown(failed.message) << "\n" << shown(failed.detail) << "\n";
    return 1;
}

int askAboutDocument(LibraryStore& store, const std::vector<std::string>& arguments, const DocumentNamed& named) {
    ConnectionOptions options;
    DocumentQuestion asked;
    std::optional<std::string> document;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options.take(arguments, i)) continue;
        if (argument == "--margin") asked.inMargin = true;
        else if (!document) document = argument;
        else asked.question += (asked.question.empty() ? "" : " ") + argument;
    }
    if (!document || asked.question.empty() || !options.knowsEngine()) {
        std::cerr << "usage: nivlet-library [--library FOLDER]\n" << askUsage;
        return 2;
    }
    const std::optional<LibrarySummary> summary = named(*document);
    if (!summary) return 1;  // `named` said why
    asked.document = summary->id;
    asked.model = options.chosenModel();
    asked.confirmed = options.confirmed;
    try {
        return answerQuestion(store, asked, options.connection(), std::cout, systemNow());
    } catch (const ConfigurationError& error) {
        std::cerr << "nivlet-library: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace nivlet::tools
