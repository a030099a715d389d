// Writes figure pages for a browser: of an embed block, of a stored figure, or of the figures a
// model draws for a selection of a Markdown document through the reader's own connection. The
// pinned KaTeX and Mermaid go beside the pages; with --serve the folder is served on 127.0.0.1,
// standing in for the app's asset origin, until the command is interrupted.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "ReaderConnection.h"
#include "Shown.h"
#include "writers/EmbedPage.h"
#include "model/FigurePage.h"
#include "writers/FigureWriter.h"
#include "figures/PageServer.h"
#include "model/MarkdownImporter.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace nivlet {
namespace {

constexpr const char* usage =
    "usage: nivlet-figure [OPTIONS] embed mermaid|math|html FILE\n"
    "       nivlet-figure [OPTIONS] stored FIGURE.json\n"
    "       nivlet-figure [OPTIONS] draw [--engine api|claude|codex] [--cli PATH] [--model M] [--api-base URL]\n"
    "                     [--form table|steps|chain] [--send-secrets] DOCUMENT.md WORDS...\n"
    "\n"
    "Writes the page of an embed block (FILE holds its text), of a stored figure (its JSON record), or\n"
    "of each figure a model draws for the sentence of DOCUMENT.md that holds WORDS, into --out\n"
    "(default figure-page), with the pinned KaTeX and Mermaid beside it.\n"
    "options: --out DIR  --dark  --large  --draw (draw the shapes in)  --no-scripts  --serve\n";

struct Options {
    fs::path out = "figure-page";
    bool dark = false, large = false, drawsIn = false, scripts = true, serve = false;
};

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigurationError("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The theme a page is shown in: the reading app's light or dark colours.
std::map<std::string, std::string> theme(bool dark) {
    std::map<std::string, std::string> values = {
        {"ink", dark ? "#e6e6e6" : "#1d1d1f"}, {"muted", dark ? "#a1a1a6" : "#6e6e73"},
        {"rule", dark ? "#3a3a3c" : "#d2d2d7"}, {"page", dark ? "#1c1c1e" : "#ffffff"},
        {"sans", "system-ui, sans-serif"},     {"serif", "Georgia, serif"},
        {"mono", "ui-monospace, monospace"}};
    const std::map<std::string, std::pair<const char*, const char*>> colours = {
        {"gold", {"#b8860b", "#f3e3b5"}}, {"teal", {"#2a8c82", "#c8e6e2"}}, {"plum", {"#8e4585", "#ead0e6"}},
        {"moss", {"#5b7f3a", "#dbe8cc"}}, {"rose", {"#c0506a", "#f4d3db"}}};
    for (const auto& [name, pair] : colours) {
        values[name] = pair.first;
        values[name + "-soft"] = dark ? std::string(pair.first) + "55" : pair.second;
    }
    return values;
}

void copyAssets(const fs::path& out) {
    fs::create_directories(out / "katex");
    fs::create_directories(out / "mermaid");
    const auto options = fs::copy_options::overwrite_existing | fs::copy_options::recursive;
    for (const char* name : {"katex.min.js", "katex.min.css", "fonts"})
        fs::copy(fs::path(NIVLET_KATEX_DIR) / name, out / "katex" / name, options);
    fs::copy(fs::path(NIVLET_MERMAID_DIR) / "mermaid.min.js", out / "mermaid" / "mermaid.min.js", options);
}

struct Page {
    std::string name;
    std::string source;
    std::vector<std::string> sentences;
};

void writePages(const std::vector<Page>& pages, const Options& options, const std::string& origin) {
    for (const Page& page : pages) {
        std::string html = FigurePage::framed(
            FigurePage::document(page.source, theme(options.dark), "", options.scripts, options.drawsIn, false,
                                 options.dark),
            page.sentences);
        for (std::size_t at = html.find(FigurePage::assetOrigin); at != std::string::npos;
             at = html.find(FigurePage::assetOrigin, at + origin.size()))
            html.replace(at, FigurePage::assetOrigin.size(), origin);
        std::ofstream(options.out / (page.name + ".html"), std::ios::binary) << html;
        std::cout << "wrote " << tools::shown((options.out / (page.name + ".html")).string()) << "\n";
    }
}

Block::Embed embedNamed(const std::string& name) {
    if (name == "mermaid") return Block::Embed::mermaid;
    if (name == "math") return Block::Embed::math;
    if (name == "html") return Block::Embed::html;
    throw ConfigurationError("an embed is mermaid, math or html");
}

std::optional<SectionPlan::Shape::Kind> formNamed(const std::string& name) {
    if (name == "table") return SectionPlan::Shape::Kind::table;
    if (name == "steps") return SectionPlan::Shape::Kind::steps;
    if (name == "chain") return SectionPlan::Shape::Kind::chain;
    throw ConfigurationError("a form is table, steps or chain");
}

// The figures a model draws for the first sentence of the document that holds `words`.
std::vector<Page> drawn(std::vector<std::string> arguments) {
    std::string engine = "claude", model, apiBase = "https://api.anthropic.com";
    std::optional<fs::path> cli;
    std::optional<SectionPlan::Shape::Kind> form;
    bool confirmed = false;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const auto value = [&] {
            if (i + 1 >= arguments.size()) throw ConfigurationError(a + " needs a value");
            return arguments[++i];
        };
        if (a == "--engine") engine = value();
        else if (a == "--cli") cli = value();
        else if (a == "--model") model = value();
        else if (a == "--api-base") apiBase = value();
        else if (a == "--form") form = formNamed(value());
        else if (a == "--send-secrets") confirmed = true;
        else rest.push_back(a);
    }
    if (rest.size() < 2) throw ConfigurationError("draw needs a Markdown file and the selected words");
    std::string words;
    for (std::size_t i = 1; i < rest.size(); ++i) words += (i > 1 ? " " : "") + rest[i];
    const fs::path file = rest[0];
    const ReadingPlan plan(Document(UUID::random(), file.stem().string(), Source(Source::Kind::file), 0,
                                    MarkdownImporter::blocks(fileText(file))));
    const std::string wanted = Text::lowercased(words);
    const auto held = std::find_if(plan.sentences.begin(), plan.sentences.end(), [&](const ReadingPlan::Sentence& s) {
        return Text::lowercased(s.text).find(wanted) != std::string::npos;
    });
    if (held == plan.sentences.end()) throw ConfigurationError("no sentence holds \"" + words + "\"");
    const std::vector<FigureWriter::Line> sentences{{held->id, held->text}};
    const std::vector<FigureWriter::Line> section = FigureWriter::context({held->index}, plan);

    ModelConnection connection = tools::readerConnection(engine, cli, apiBase);
    if (confirmed) connection = connection.confirmingSecrets();
    const FigureWriter writer(connection, model.empty() ? tools::defaultModel(engine) : model, HttpSession::shared());
    const FigureWriter::Written written = writer.figures(words, sentences, section, plan.document.title, form);
    for (const std::string& reason : written.dropped) std::cout << "dropped: " << tools::shown(reason) << "\n";
    std::vector<Page> pages;
    for (const MarginThread::Figure& figure : written.figures) {
        std::cout << "figure " << pages.size() + 1 << ": " << tools::shown(figure.title) << " \u2014 "
                  << tools::shown(figure.caption) << "\n";
        pages.push_back({"figure-" + std::to_string(pages.size() + 1), figure.source, figure.sentences});
    }
    return pages;
}

int run(std::vector<std::string> arguments) {
    Options options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--out" && i + 1 < arguments.size()) options.out = arguments[++i];
        else if (a == "--dark") options.dark = true;
        else if (a == "--large") options.large = true;
        else if (a == "--draw") options.drawsIn = true;
        else if (a == "--no-scripts") options.scripts = false;
        else if (a == "--serve") options.serve = true;
        else rest.push_back(a);
    }
    if (rest.empty()) throw ConfigurationError("no command");
    const std::string command = rest.front();
    rest.erase(rest.begin());
    std::vector<Page> pages;
    if (command == "embed" && rest.size() == 2) {
        pages.push_back({"embed", EmbedPage::source(embedNamed(rest[0]), fileText(rest[1]), options.large), {}});
    } else if (command == "stored" && rest.size() == 1) {
        const json figure = json::parse(fileText(rest[0]));
        pages.push_back({"figure", figure.at("source").get<std::string>(),
                         figure.value("sentences", std::vector<std::string>{})});
    } else if (command == "draw") {
        pages = drawn(rest);
    } else {
        throw ConfigurationError("unknown command or arguments");
    }
    fs::create_directories(options.out);
    copyAssets(options.out);
    if (!options.serve) {
        writePages(pages, options, std::string(FigurePage::assetOrigin));
        return 0;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start, so they inherit it
    test::PageServer server;
    server.folder("/", options.out);
    writePages(pages, options, server.base());
    for (const Page& page : pages) std::cout << "open " << server.base() << "/" << page.name << ".html\n";
    std::cout << "serving " << tools::shown(options.out.string()) << "; interrupt to stop" << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}

}  // namespace
}  // namespace nivlet

int main(int argc, char** argv) {
    try {
        return nivlet::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const nivlet::ConfigurationError& error) {
        std::cerr << "nivlet-figure: " << error.what() << "\n" << nivlet::usage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "nivlet-figure: " << error.what() << "\n";
        return 1;
    }
}
