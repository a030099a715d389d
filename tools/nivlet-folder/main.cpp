// nivlet-folder: shows what a model would be shown of a folder: the files its walk takes and
// what it leaves out, whether it may be linked, and what the folder shelf lists, finds and
// reads in it; and how a citation of its lines is checked and shown back.

#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Shown.h"
#include "citations/CitationCheck.h"
#include "citations/CitedLines.h"
#include "citations/FolderCheck.h"
#include "citations/FolderDocuments.h"
#include "citations/FolderShelf.h"
#include "citations/FolderWalk.h"
#include "citations/TextLines.h"

namespace {

using namespace nivlet;
using tools::shown;

constexpr const char* usage =
    "usage: nivlet-folder COMMAND\n"
    "\n"
    "commands:\n"
    "  walk [--limit N] FOLDER      the files the walk takes, in order, with their sizes, then\n"
    "                               what it left out (5000 files unless --limit says otherwise)\n"
    "  check PATH                   whether the folder may be linked: its path and file count,\n"
    "                               or the reason it is refused\n"
    "  status FOLDER                the line shown beside a linked folder\n"
    "  list [--filter WORDS] [--limit N] FOLDER...\n"
    "                               the file names a model is offered (50 unless --limit)\n"
    "  search [--limit N] QUERY FOLDER...\n"
    "                               the best passage of each file for the query's words (8 unless --limit)\n"
    "  read [--from N] [--to N] NAME FOLDER...\n"
    "                               numbered lines of one file (at most 120)\n"
    "  text FILE                    the text of a PDF or Word file as cited lines number it\n"
    "  cite FOLDER PATH FROM TO QUOTE\n"
    "                               the verdict of checking a citation of lines FROM-TO of PATH\n"
    "  lines FOLDER PATH FROM TO QUOTE\n"
    "                               the cited lines as the reader is shown them: '>' marks the\n"
    "                               cited ones, '[' and ']' the quote\n";

struct Arguments {
    std::vector<std::string> words;
    std::optional<std::string> filter;
    std::optional<std::int64_t> limit, from, to;
};

constexpr std::int64_t mostListed = 1000000;

Arguments parsed(tools::Arguments in) {
    Arguments arguments;
    while (!in.done()) {
        if (const auto filter = in.value("--filter")) arguments.filter = *filter;
        else if (const auto limit = in.value("--limit")) arguments.limit = tools::wholeNumber("--limit", *limit, 1, mostListed);
        else if (const auto from = in.value("--from")) arguments.from = tools::wholeNumber("--from", *from);
        else if (const auto to = in.value("--to")) arguments.to = tools::wholeNumber("--to", *to);
        else arguments.words.push_back(in.word());
    }
    return arguments;
}

// A line of a file as the terminal may show it, its tabs kept as tabs.
std::string shownLine(std::string_view line) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        out += shown(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        out += '\t';
        start = tab + 1;
    }
}

void printPassage(const FolderShelf::Passage& passage) {
    std::cout << "== " << shown(passage.name) << ":" << passage.lines.from << "-" << passage.lines.to << "\n";
    std::int64_t number = passage.lines.from;
    std::size_t start = 0;
    while (start <= passage.text.size()) {
        std::size_t end = passage.text.find('\n', start);
        if (end == std::string::npos) end = passage.text.size();
        std::cout << number++ << "\t" << shownLine(std::string_view(passage.text).substr(start, end - start)) << "\n";
        start = end + 1;
    }
}

int walk(const Arguments& arguments) {
    if (arguments.words.size() != 1) throw tools::UsageFault{"walk takes one folder"};
    const FolderWalk walk = FolderWalk::of(arguments.words[0], arguments.limit.value_or(FolderCheck::maxFiles));
    for (const FolderWalk::File& file : walk.files) std::cout << shown(file.path) << "\t" << file.size << "\n";
    for (const std::string& path : walk.denied) std::cout << "denied\t" << shown(path) << "\n";
    std::cout << "files " << walk.files.size() << ", denied " << walk.denied.size() << ", ignored " << walk.ignored
              << ", links " << walk.links << ", packages " << walk.packages << ", large " << walk.large
              << ", unreadable " << walk.unreadable << (walk.stopped ? ", stopped at the limit" : "") << "\n";
    return 0;
}

int check(const Arguments& arguments) {
    if (arguments.words.size() != 1) throw tools::UsageFault{"check takes one path"};
    try {
        const LinkedFolder folder = FolderCheck::attach(arguments.words[0]);
        std::cout << shown(folder.path) << "\t" << folder.files << (folder.files == 1 ? " file" : " files") << "\n";
        return 0;
    } catch (const FolderError& refusal) {
        std::cout << refusal.what() << "\n";
        return 1;
    }
}

int status(const Arguments& arguments) {
    if (arguments.words.size() != 1) throw tools::UsageFault{"status takes one folder"};
    const FolderStatus status = FolderCheck::status(arguments.words[0]);
    std::cout << status.line() << (status.mostlyCode() ? " (mostly code)" : "") << "\n";
    for (const std::string& note : status.notes()) std::cout << note << "\n";
    return status.canRun() ? 0 : 1;
}

int shelfCommand(const std::string& command, Arguments arguments) {
    const std::size_t fixed = command == "list" ? 0 : 1;
    if (arguments.words.size() <= fixed) throw tools::UsageFault{command + " needs a folder"};
    const std::vector<std::string> folders(arguments.words.begin() + static_cast<std::ptrdiff_t>(fixed),
                                           arguments.words.end());
    FolderShelf shelf(folders);
    if (command == "list") {
        const auto listed = shelf.list(arguments.filter, static_cast<std::size_t>(arguments.limit.value_or(50)));
        for (const std::string& name : listed.names) std::cout << shown(name) << "\n";
        if (listed.more > 0) std::cout << "… and " << listed.more << " more\n";
        return 0;
    }
    if (command == "search") {
        const auto passages = shelf.search(arguments.words[0], static_cast<std::size_t>(arguments.limit.value_or(8)));
        for (const FolderShelf::Passage& passage : passages) printPassage(passage);
        return passages.empty() ? 1 : 0;
    }
    try {
        printPassage(shelf.read(arguments.words[0], arguments.from, arguments.to));
        return 0;
    } catch (const FolderShelf::Failure& failure) {
        std::cout << failure.what() << "\n";
        return 1;
    }
}

int text(const Arguments& arguments) {
    if (arguments.words.size() != 1) throw tools::UsageFault{"text takes one file"};
    const auto document = FolderDocuments::text(std::filesystem::path(arguments.words[0]));
    if (!document) {
        std::cout << "no text\n";
        return 1;
    }
    for (std::string_view line : TextLines::split(*document)) std::cout << shownLine(line) << "\n";
    return 0;
}

SourceRef citation(const Arguments& arguments, const std::string& command) {
    if (arguments.words.size() != 5) throw tools::UsageFault{command + " takes a folder, a path, two lines and a quote"};
    return SourceRef(arguments.words[1], tools::wholeNumber("FROM", arguments.words[2]),
                     tools::wholeNumber("TO", arguments.words[3]), arguments.words[4], SourceRef::Unchecked{});
}

int cite(const Arguments& arguments) {
    const SourceRef reference = citation(arguments, "cite");
    CitationCheck check(arguments.words[0], {}, {}, std::nullopt);
    const SourceRef checked = check.check(reference);
    if (const auto* passed = checked.check.as<SourceRef::Passed>()) {
        std::cout << "passed (" << label(passed->kind) << ")\t" << shown(checked.path) << "\n";
        return 0;
    }
    std::cout << checked.check.as<SourceRef::Failed>()->failure.message() << "\n";
    return 1;
}

// The line with the quote's UTF-16 range in brackets.
std::string marked(const CitedLines::Line& line) {
    if (!line.quote) return shownLine(line.text);
    const std::size_t units = Text::utf16Length(line.text);
    const auto from = static_cast<std::size_t>(line.quote->location), length = static_cast<std::size_t>(line.quote->length);
    return shownLine(Text::utf16Slice(line.text, 0, from)) + "[" + shownLine(Text::utf16Slice(line.text, from, length)) +
           "]" + shownLine(Text::utf16Slice(line.text, from + length, units - from - length));
}

int lines(const Arguments& arguments) {
    SourceRef reference = citation(arguments, "lines");
    reference.check = SourceRef::Passed{SourceRef::QuoteKind::code};
    const CitedLines::Reading reading = CitedLines::read(reference, arguments.words[0]);
    if (const auto* unavailable = std::get_if<CitedLines::Unavailable>(&reading)) {
        std::cout << unavailable->reason << "\n";
        return 1;
    }
    const auto* found = std::get_if<CitedLines::Found>(&reading);
    if (!found) std::cout << "quote gone\n";
    for (const CitedLines::Line& line :
         found ? found->lines : std::get<CitedLines::QuoteGone>(reading).lines)
        std::cout << line.number << (line.isCited ? " >\t" : "  \t") << marked(line) << "\n";
    return found ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    tools::Tool tool("nivlet-folder", usage);
    return tool.run([&] {
        tools::Arguments in(argc, argv);
        if (in.done()) throw tools::UsageFault{"no command given"};
        const std::string command = in.word();
        static const std::set<std::string> commands{"walk", "check", "status", "list", "search", "read", "text", "cite", "lines"};
        if (!commands.contains(command)) throw tools::UsageFault{"unknown command " + tools::Arguments::quoted(command)};
        const Arguments arguments = parsed(std::move(in));
        try {
            if (command == "walk") return walk(arguments);
            if (command == "check") return check(arguments);
            if (command == "status") return status(arguments);
            if (command == "list" || command == "search" || command == "read") return shelfCommand(command, arguments);
            if (command == "text") return text(arguments);
            if (command == "cite") return cite(arguments);
            return lines(arguments);
        } catch (const std::exception& error) {
            std::cerr << "nivlet-folder: " << shown(error.what()) << "\n";
            return 1;
        }
    });
}
