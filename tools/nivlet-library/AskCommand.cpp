#include "AskCommand.h"

#include <iostream>

#include "DocumentNames.h"
#include "FailureLines.h"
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
    "                  citations check out, each with its quotes; --margin answers in the voice of\n"
    "                  a margin note, but saves no note; claude and codex may also search and read\n"
    "                  the document while they answer\n";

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
                   std::ostream& out, std::ostream& err, Date now) {
    const GregorianDates calendar(Calendar::current());
    const auto found = PassageSearch::searchPassages(store, asked.question, PassageSearch::Scope::library,
                                                     static_cast<std::int64_t>(AnswerWriter::maxPassages), now,
                                                     calendar, std::vector<UUID>{asked.document});
    if (!found || found->hits.empty()) {
        err << "nivlet-library: no passage of the document matches the question\n";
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

    const std::optional<AnswerPhase> phase = request.run(connection);
    if (!phase) return 1;
    // Said once the model has answered: a request held back or failed may have sent nothing.
    const auto sent = [&] {
        out << found->hits.size() << (found->hits.size() == 1 ? " passage" : " passages") << " sent\n";
    };
    if (const auto* answered = std::get_if<AnswerPhase::Answered>(&phase->value)) {
        sent();
        printAnswer(answered->answer, out);
        return 0;
    }
    if (std::holds_alternative<AnswerPhase::NotFound>(phase->value)) {
        sent();
        out << "not answered by the passages\n";
        return 0;
    }
    if (const auto* blocked = std::get_if<AnswerPhase::Blocked>(&phase->value)) {
        for (const AnswerWriter::SecretHit& hit : blocked->hits)
            err << "nivlet-library: not sent: " << shown(hit.place) << " holds " << shown(SecretHeld::named(hit.kinds))
                << "\n";
        err << "(--send-secrets sends it anyway)\n";
        return 1;
    }
    const auto& failed = std::get<AnswerPhase::Failed>(phase->value);
    showFailure(err, "nivlet-library", failed.message, failed.plainDetail, asked.engine);
    return 1;
}

CommandWork askCommand(Arguments in) {
    ConnectionOptions options;
    DocumentQuestion asked;
    std::optional<std::string> document;
    while (!in.done()) {
        if (options.take(in)) continue;
        if (in.flag("--margin")) asked.inMargin = true;
        else if (!document) document = in.word();
        else asked.question += (asked.question.empty() ? "" : " ") + in.word();
    }
    if (!document || asked.question.empty()) throw UsageFault{"ask needs DOCUMENT and QUESTION"};
    options.checkEngine();
    asked.model = options.chosenModel();
    asked.confirmed = options.confirmed;
    asked.engine = options.engine;
    return [options, asked, document = *document](LibraryStore& store) mutable {
        const std::optional<LibrarySummary> summary = documentNamed(store, document, std::cerr);
        if (!summary) return 1;  // said why
        asked.document = summary->id;
        try {
            return answerQuestion(store, asked, options.connection(), std::cout, std::cerr, systemNow());
        } catch (const ConfigurationError& error) {
            std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
            return 1;
        }
    };
}

}  // namespace nivlet::tools
