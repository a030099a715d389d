#include "PageCommand.h"

#include <iostream>
#include <mutex>

#include "FailureLines.h"
#include "ProjectCommands.h"
#include "ReaderConnection.h"
#include "Shown.h"
#include "toolservers/LibraryToolSession.h"
#include "writers/PageCitations.h"
#include "writers/PageWriter.h"
#include "library/LibraryEntry.h"
#include "model/BlockMarkdown.h"

namespace nivlet::tools {

const char* const pageUsage =
    "  page [--engine claude|codex] [--cli PATH] [--model M] [--send-secrets] PROJECT QUESTION...\n"
    "                  write a page answering QUESTION about PROJECT (its linked folders and\n"
    "                  documents) through a signed-in claude or codex, printing what the model\n"
    "                  does and each block as it settles; the page is filed in the project\n";

namespace {

// What the reader has been shown so far; updates may arrive from several threads and out of
// order, so only a newer one is printed.
class Printer {
public:
    explicit Printer(std::ostream& out) : out_(out) {}

    void show(const PageWriter::Update& update) {
        std::lock_guard guard(lock_);
        if (!newest_.admits(update)) return;
        const SessionTrail::Step& step = update.trail.steps.back();
        if (step.id != lastStep_) {
            lastStep_ = step.id;
            out_ << "  \u00B7 " << label(step.kind) << "\n";
        }
        if (update.page.title && !titled_) {
            titled_ = true;
            out_ << "# " << shown(*update.page.title) << "\n\n";
        }
        for (std::size_t i = printed_; i < update.page.blocks.size(); ++i)
            out_ << shown(BlockMarkdown::text(update.page.blocks[i])) << "\n\n";
        printed_ = std::max(printed_, update.page.blocks.size());
        out_.flush();
    }

    // The blocks that came after the last update: the one held back while streaming, and any
    // the final text settled.
    void finish(const PageStream::Page& page) {
        std::lock_guard guard(lock_);
        if (page.title && !titled_) out_ << "# " << shown(*page.title) << "\n\n";
        for (std::size_t i = printed_; i < page.blocks.size(); ++i)
            out_ << shown(BlockMarkdown::text(page.blocks[i])) << "\n\n";
    }

private:
    static std::string label(const SessionTrail::Kind& kind) {
        using Kind = SessionTrail::Kind;
        if (const auto* tool = std::get_if<SessionTrail::Tool>(&kind.value)) return shown(tool->live());
        if (const auto* starting = std::get_if<Kind::Starting>(&kind.value))
            return starting->servers ? "Started with " + std::to_string(*starting->servers) + " tool servers"
                                     : std::string("Starting");
        return std::holds_alternative<Kind::Thinking>(kind.value) ? "Thinking" : "Writing";
    }

    std::ostream& out_;
    std::mutex lock_;
    PageWriter::Newest newest_;
    std::int64_t lastStep_ = -1;
    bool titled_ = false;
    std::size_t printed_ = 0;
};

}  // namespace

int writeProjectPage(LibraryStore& store, const PageQuestion& asked, const ModelConnection& connection,
                     std::ostream& out, std::ostream& err, Date now) {
    const Project project = projectNamed(store.projects(), asked.project);
    std::vector<FolderSource> folders;
    std::vector<std::string> folderNames;
    for (const ProjectSource& source : project.linkedFolders()) {
        folders.push_back(*source.folder());
        folderNames.push_back(source.folder()->path);
    }
    std::vector<std::string> titles;
    std::set<UUID> documents;
    for (const UUID& id : project.documentSources()) {
        documents.insert(id);
        if (const auto summary = store.summary(id)) titles.push_back(summary->title);
    }

    const ModelConnection sending = asked.confirmed ? connection.confirmingSecrets() : connection;
    std::shared_ptr<LibraryToolSession> tools;
    if (sending.usesTools())
        tools = std::make_shared<LibraryToolSession>(store, LibraryToolSession::Scope::documents(documents),
                                                     asked.confirmed, folders);
    Printer printer(out);
    PageStream::Page page;
    try {
        page = PageWriter(sending, asked.model)
                   .write(asked.question, project.name, folderNames, titles, tools, now,
                          [&](const PageWriter::Update& update) { printer.show(update); });
    } catch (const std::exception& error) {
        out.flush();
        showFailure(err, "nivlet-library", error, asked.engine);
        return 1;
    }
    printer.finish(page);
    if (page.blocks.empty()) {
        err << "nivlet-library: the model wrote no page; nothing stored\n";
        return 1;
    }

    Document document(UUID::random(), page.title ? *page.title : asked.question, Source(Source::Kind::research), now,
                      page.blocks);
    document.session = PageSession(asked.question, project.name, folderNames, PageSession::State::written, now);
    // The page's file references, checked against the linked folders as they stand now.
    document.claims = PageCitations::checkedClaims(document, folderNames, now);
    // Saved, marked as a page and filed in one transaction: when the project went while the
    // model wrote, nothing is kept, so a retry makes no second copy.
    try {
        store.savePage(LibraryEntry(document, 0, std::nullopt, std::nullopt), project.id, std::nullopt, now);
    } catch (const ProjectError& error) {
        err << "nivlet-library: " << error.what() << "; the page was not stored\n";
        return 1;
    }
    out << "stored \"" << shown(document.title) << "\" in " << shown(project.name) << " (" << document.id.string()
        << ")\n";
    if (!document.claims->empty()) {
        out << "citations: " << ClaimTotals(*document.claims).line() << "\n";
        for (const Claim& claim : *document.claims)
            for (const SourceRef& source : claim.sources)
                if (const auto* failed = source.check.as<SourceRef::Failed>())
                    out << "  " << shown(source.location()) << ": " << failed->failure.message() << "\n";
    }
    return 0;
}

CommandWork pageCommand(Arguments in) {
    ConnectionOptions options;
    options.engine = "claude";
    PageQuestion asked;
    std::optional<std::string> project;
    while (!in.done()) {
        if (options.take(in)) continue;
        if (!project) project = in.word();
        else asked.question += (asked.question.empty() ? "" : " ") + in.word();
    }
    if (!project || asked.question.empty()) throw UsageFault{"page needs PROJECT and QUESTION"};
    // Pages stream, and only the command-line tools stream.
    options.checkEngine("claude codex");
    asked.project = *project;
    asked.model = options.chosenModel();
    asked.confirmed = options.confirmed;
    asked.engine = options.engine;
    return [options, asked](LibraryStore& store) {
        try {
            return writeProjectPage(store, asked, options.connection(), std::cout, std::cerr, systemNow());
        } catch (const ConfigurationError& error) {
            std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
            return 1;
        }
    };
}

}  // namespace nivlet::tools
