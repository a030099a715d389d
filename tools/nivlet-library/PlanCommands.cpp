#include "PlanCommands.h"

#include <iostream>

#include "DocumentNames.h"
#include "FailureLines.h"
#include "ReaderConnection.h"
#include "Shown.h"
#include "writers/SectionPlanner.h"
#include "writers/SummaryWriter.h"
#include "platform/HTTPSession.h"

namespace nivlet::tools {

const char* const planUsage =
    "  plan-prompt DOCUMENT      print the prompt the section planner sends for DOCUMENT\n"
    "  summary-prompt DOCUMENT   print the prompt the summary writer sends (a digest past 30,000 words)\n"
    "  plan [--engine api|claude|codex] [--cli PATH] [--model M] [--api-base URL] [--send-secrets] DOCUMENT\n"
    "                  cut DOCUMENT into sections through a model (as ask connects) and store the plan\n"
    "  summarize [the options of plan] DOCUMENT\n"
    "                  write DOCUMENT's gist and takeaways through a model and store them\n";

namespace {

const ReadingPlan::Options plannerOptions(600, 150, 900);

std::optional<PlanWork> workOf(const std::string& command) {
    if (command == "plan-prompt") return PlanWork::planPrompt;
    if (command == "summary-prompt") return PlanWork::summaryPrompt;
    if (command == "plan") return PlanWork::plan;
    if (command == "summarize") return PlanWork::summarize;
    return std::nullopt;
}

void printPlan(const SectionPlanner::Outcome& outcome, std::ostream& out) {
    for (std::size_t i = 0; i < outcome.plan.sections.size(); ++i) {
        const SectionPlan::Section& section = outcome.plan.sections[i];
        out << i + 1 << "  " << shown(section.title) << "  (" << rawValue(section.genre) << ", ends in "
            << shown(section.end.block) << ")\n";
        for (const std::string& idea : section.keyIdeas) out << "  - " << shown(idea) << "\n";
        for (const SectionPlan::Term& term : section.terms.value_or(std::vector<SectionPlan::Term>{}))
            out << "  term: " << shown(term.term) << "\n";
        if (section.shape) out << "  shape: " << rawValue(section.shape->kind) << "\n";
    }
    out << "merged " << outcome.merged << ", terms dropped " << outcome.termsDropped << ", shapes dropped "
        << outcome.shapesDropped << "\n";
}

void printSalience(const Salience& salience, std::ostream& out) {
    out << "gist: " << (salience.gist ? shown(*salience.gist) : std::string("(none kept)")) << "\n";
    for (const Salience::Takeaway& takeaway : salience.takeaways.value_or(std::vector<Salience::Takeaway>{}))
        out << "- " << shown(takeaway.text) << " [" << takeaway.evidence << "]\n";
}

// Plans or summarises the entry's document and stores the result in it. A summary of which
// nothing could be kept replaces nothing: the status is then 1.
int write(LibraryStore& store, LibraryEntry entry, const PlanJob& job, const ModelConnection& connection,
          std::ostream& out, std::ostream& err) {
    const ModelConnection used = job.confirmed ? connection.confirmingSecrets() : connection;
    if (job.work == PlanWork::plan) {
        const SectionPlanner planner(used, job.model, HTTPSession::shared(), plannerOptions);
        const SectionPlanner::Outcome outcome = planner.outcome(entry.document);
        printPlan(outcome, out);
        entry.document.sectionPlan = outcome.plan;
    } else {
        const SummaryWriter writer(used, job.model, HTTPSession::shared());
        const Salience salience = writer.summary(entry.document);
        if (salience.keepsNothing()) {
            const bool stored = entry.document.salience && !entry.document.salience->keepsNothing();
            err << "nivlet-library: the model gave no usable summary; "
                << (stored ? "the stored one is kept" : "nothing stored") << "\n";
            return 1;
        }
        printSalience(salience, out);
        entry.document.salience =
            entry.document.salience ? entry.document.salience->merging(salience).summarized(salience) : salience;
    }
    store.save(entry);
    out << "stored\n";
    return 0;
}

}  // namespace

bool isPlanCommand(const std::string& command) { return workOf(command).has_value(); }

int runPlanJob(LibraryStore& store, const PlanJob& job, const ModelConnection& connection, std::ostream& out,
               std::ostream& err) {
    std::optional<LibraryEntry> entry = store.loadEntry(job.document);
    if (!entry) {
        err << "nivlet-library: the document is gone\n";
        return 1;
    }
    try {
        switch (job.work) {
            case PlanWork::planPrompt: {
                const SectionPlanner planner(connection, job.model, HTTPSession::shared(), plannerOptions);
                const SectionPlanner::Prepared prepared = planner.prepared(entry->document);
                out << SectionPlanner::prompt(prepared.plan, prepared.candidates);
                return 0;
            }
            case PlanWork::summaryPrompt:
                out << SummaryWriter::prepared(entry->document).prompt << "\n";
                return 0;
            case PlanWork::plan:
            case PlanWork::summarize:
                return write(store, std::move(*entry), job, connection, out, err);
        }
    } catch (const SectionPlanError& error) {
        err << "nivlet-library: " << error.what() << "\n";
    } catch (const SalienceError& error) {
        err << "nivlet-library: " << error.what() << "\n";
    } catch (const LibraryStoreError&) {
        throw;
    } catch (const std::exception& error) {
        showFailure(err, "nivlet-library", error, job.engine);
    }
    return 1;
}

CommandWork planCommand(const std::string& command, Arguments in) {
    ConnectionOptions options;
    std::vector<std::string> documents;
    while (!in.done()) {
        if (!options.take(in)) documents.push_back(in.word());
    }
    if (documents.size() != 1) throw UsageFault{command + " takes one DOCUMENT"};
    options.checkEngine();
    const PlanJob job{*workOf(command), UUID(), options.chosenModel(), options.confirmed, options.engine};
    return [options, job, document = documents[0]](LibraryStore& store) {
        const std::optional<LibrarySummary> summary = documentNamed(store, document, std::cerr);
        if (!summary) return 1;  // said why
        PlanJob named = job;
        named.document = summary->id;
        try {
            const bool calls = job.work == PlanWork::plan || job.work == PlanWork::summarize;
            // Printing a prompt needs no connection; a stand-in keeps the planner's fields filled.
            const ModelConnection connection = calls ? options.connection() : ModelConnection::apiKey(std::string());
            return runPlanJob(store, named, connection, std::cout, std::cerr);
        } catch (const ConfigurationError& error) {
            std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
            return 1;
        }
    };
}

}  // namespace nivlet::tools
