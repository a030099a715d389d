// Writes figure pages: of an embed block, of a stored figure, or of the figures a model draws for
// a selection of a Markdown document through the reader's own connection. The pinned KaTeX and
// Mermaid go beside the pages that use them. With --show the folder is served on 127.0.0.1,
// standing in for the app's asset origin, and the pages are opened in the figure view (Debian's
// chromium with the view's settings) until it is closed or the command is interrupted; --serve
// serves it for a browser of the reader's own, which is not held to the view's guarantee.

#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "CommandLine.h"
#include "FailureLines.h"
#include "FileText.h"
#include "ReaderConnection.h"
#include "Shown.h"
#include "writers/EmbedPage.h"
#include "model/FigurePage.h"
#include "writers/FigureWriter.h"
#include "figures/PageServer.h"
#include "model/MarkdownImporter.h"
#include "nivlet-figure/FigureView.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/URL.h"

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
    "(default figure-page), with the pinned KaTeX and Mermaid beside the pages that use them.\n"
    "options: --out DIR  --dark  --large  --draw (draw the shapes in)  --no-scripts\n"
    "  --show   open the pages in the figure view (Debian's chromium with the view's settings, which\n"
    "           let a figure reach no other host) until it is closed or interrupted\n"
    "  --serve  serve the folder on 127.0.0.1 for a browser of your own until interrupted; such a\n"
    "           browser lets a figure's script reach other hosts\n";

struct Options {
    fs::path out = "figure-page";
    bool dark = false, large = false, drawsIn = false, scripts = true, serve = false, show = false;
};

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

struct Page {
    std::string name;
    std::string source;
    std::vector<std::string> sentences;
};

// A pinned script library the app serves from its asset origin, copied beside the pages only
// when one of them loads it.
struct AssetLibrary {
    std::string_view folder;  // under the asset origin, and in the output folder
    fs::path installed;
    std::vector<const char*> files;
    std::string_view missing;  // said when it is not installed
};

const std::vector<AssetLibrary>& assetLibraries() {
    static const std::vector<AssetLibrary> libraries = {
        {"katex", NIVLET_KATEX_DIR, {"katex.min.js", "katex.min.css", "fonts"},
         "KaTeX, which is not installed: run scripts/install-deps (it installs Debian's libjs-katex)"},
        {"mermaid", NIVLET_MERMAID_DIR, {"mermaid.min.js"},
         "Mermaid, which is not installed: run scripts/install-deps --tests (it puts npm's pinned mermaid in "
         "assets/figures)"},
    };
    return libraries;
}

// The libraries the pages load; throws, saying what to install, when one is not installed.
std::vector<const AssetLibrary*> librariesOf(const std::vector<Page>& pages) {
    std::vector<const AssetLibrary*> used;
    for (const AssetLibrary& library : assetLibraries()) {
        const std::string named = std::string(FigurePage::assetOrigin) + "/" + std::string(library.folder) + "/";
        if (std::none_of(pages.begin(), pages.end(), [&](const Page& page) { return page.source.find(named) != std::string::npos; }))
            continue;
        for (const char* file : library.files)
            if (!fs::exists(library.installed / file)) throw Error("this page needs " + std::string(library.missing));
        used.push_back(&library);
    }
    return used;
}

// What the app's "figure" handler receives, for a view that has none: each message goes to the
// page's own server under /figure-handler/, with the page's name.
std::string handlerStandIn(const std::string& name) {
    return "<script>window.webkit = {messageHandlers: {figure: {postMessage: (m) => fetch('/figure-handler/" + name +
           "?' + encodeURIComponent(JSON.stringify(m)))}}};</script>";
}

// The page files: each framed as the view loads it, the asset origin being `origin`; with
// `handled`, each passes what it tells the view's handler to its server.
void writePages(const fs::path& into, const std::vector<Page>& pages, const Options& options, const std::string& origin,
                bool handled) {
    for (const Page& page : pages) {
        std::string html = FigurePage::framed(
            FigurePage::document(page.source, theme(options.dark), "", options.scripts, options.drawsIn, false,
                                 options.dark),
            page.sentences);
        for (std::size_t at = html.find(FigurePage::assetOrigin); at != std::string::npos;
             at = html.find(FigurePage::assetOrigin, at + origin.size()))
            html.replace(at, FigurePage::assetOrigin.size(), origin);
        if (handled) html.insert(html.find("<head>") + 6, handlerStandIn(page.name));
        std::ofstream file(into / (page.name + ".html"), std::ios::binary);
        file << html;
        if (!file.flush()) throw Error("cannot write " + tools::shown((into / (page.name + ".html")).string()));
    }
}

// Fills `out` whole or not at all: `fill` writes into a fresh folder beside it, and only then
// does each thing written take its place in `out` (made when missing), so a failure leaves no
// half-made folder behind.
void writeWhole(const fs::path& out, const std::function<void(const fs::path&)>& fill) {
    fs::path target = fs::absolute(out).lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    fs::create_directories(target.parent_path());
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw Error("cannot make a folder beside " + tools::shown(target.string()));
    const fs::path staged = pattern;
    try {
        fill(staged);
        fs::create_directories(target);
        for (const fs::directory_entry& entry : fs::directory_iterator(staged)) {
            fs::remove_all(target / entry.path().filename());
            fs::rename(entry.path(), target / entry.path().filename());
        }
        fs::remove(staged);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        throw;
    }
}

// Writes the pages, framed, with the libraries they use beside them, into --out.
void writeOut(const std::vector<Page>& pages, const Options& options, const std::string& origin, bool handled) {
    const std::vector<const AssetLibrary*> libraries = librariesOf(pages);
    writeWhole(options.out, [&](const fs::path& into) {
        for (const AssetLibrary* library : libraries) {
            fs::create_directories(into / library->folder);
            for (const char* file : library->files)
                fs::copy(library->installed / file, into / library->folder / file, fs::copy_options::recursive);
        }
        writePages(into, pages, options, origin, handled);
    });
    for (const Page& page : pages)
        std::cout << "wrote " << tools::shown((options.out / (page.name + ".html")).string()) << "\n";
}

Block::Embed embedNamed(const std::string& name) {
    if (name == "mermaid") return Block::Embed::mermaid;
    if (name == "math") return Block::Embed::math;
    if (name == "html") return Block::Embed::html;
    throw tools::UsageFault{"an embed is mermaid, math or html, not " + tools::Arguments::quoted(name)};
}

SectionPlan::Shape::Kind formNamed(const std::string& name) {
    if (name == "table") return SectionPlan::Shape::Kind::table;
    if (name == "steps") return SectionPlan::Shape::Kind::steps;
    if (name == "chain") return SectionPlan::Shape::Kind::chain;
    throw tools::UsageFault{"a form is table, steps or chain, not " + tools::Arguments::quoted(name)};
}

// What `draw` asks for: the connection, the form and the selection in a Markdown file.
struct Drawing {
    tools::ConnectionOptions connection;
    std::optional<SectionPlan::Shape::Kind> form;
    fs::path file;
    std::string words;
};

// The page of a stored figure: its JSON record's "source" text and its "sentences" ids.
Page storedPage(const fs::path& file) {
    const std::optional<json> figure = Json::parse(tools::fileText(file));
    if (!figure || !figure->is_object()) throw Error(tools::shown(file.string()) + ": not a JSON object");
    const auto source = figure->find("source");
    if (source == figure->end() || !source->is_string())
        throw Error(tools::shown(file.string()) + ": a stored figure needs its \"source\" text");
    std::vector<std::string> sentences;
    if (const auto listed = figure->find("sentences"); listed != figure->end()) {
        if (!listed->is_array()) throw Error(tools::shown(file.string()) + ": \"sentences\" is not a list of ids");
        for (const json& id : *listed) {
            if (!id.is_string()) throw Error(tools::shown(file.string()) + ": \"sentences\" is not a list of ids");
            sentences.push_back(id.get<std::string>());
        }
    }
    return {"figure", source->get<std::string>(), sentences};
}

// The figures a model draws for the first sentence of the document that holds the words.
std::optional<std::vector<Page>> drawn(const Drawing& asked) {
    const ReadingPlan plan(Document(UUID::random(), asked.file.stem().string(), Source(Source::Kind::file), 0,
                                    MarkdownImporter::blocks(tools::fileText(asked.file))));
    const std::string wanted = Text::lowercased(asked.words);
    const auto held = std::find_if(plan.sentences.begin(), plan.sentences.end(), [&](const ReadingPlan::Sentence& s) {
        return Text::lowercased(s.text).find(wanted) != std::string::npos;
    });
    if (held == plan.sentences.end()) throw Error("no sentence holds \"" + tools::shown(asked.words) + "\"");
    const std::vector<FigureWriter::Line> sentences{{held->id, held->text}};
    const std::vector<FigureWriter::Line> section = FigureWriter::context({held->index}, plan);

    ModelConnection connection = asked.connection.connection();
    if (asked.connection.confirmed) connection = connection.confirmingSecrets();
    const FigureWriter writer(connection, asked.connection.chosenModel(), HTTPSession::shared());
    FigureWriter::Written written;
    try {
        written = writer.figures(asked.words, sentences, section, plan.document.title, asked.form);
    } catch (const std::exception& error) {
        tools::showFailure(std::cerr, "nivlet-figure", error, asked.connection.engine);
        return std::nullopt;
    }
    for (const std::string& reason : written.dropped) std::cout << "dropped: " << tools::shown(reason) << "\n";
    if (written.figures.empty()) {
        std::cerr << "nivlet-figure: "
                  << (written.dropped.empty() ? "the model drew no figure for these words" : "no figure passed the check")
                  << "\n";
        return std::nullopt;
    }
    std::vector<Page> pages;
    for (const MarginThread::Figure& figure : written.figures) {
        std::cout << "figure " << pages.size() + 1 << ": " << tools::shown(figure.title) << " \u2014 "
                  << tools::shown(figure.caption) << "\n";
        pages.push_back({"figure-" + std::to_string(pages.size() + 1), figure.source, figure.sentences});
    }
    return pages;
}

// What the words ask for: the options, the command and what it needs.
struct Request {
    Options options;
    std::string command;
    std::vector<std::string> words;
    Drawing drawing;
};

Request request(tools::Arguments in) {
    Request asked;
    asked.drawing.connection.engine = "claude";
    asked.drawing.connection.apiBase = "https://api.anthropic.com";
    Options& options = asked.options;
    while (!in.done()) {
        if (auto out = in.value("--out")) options.out = *out;
        else if (in.flag("--dark")) options.dark = true;
        else if (in.flag("--large")) options.large = true;
        else if (in.flag("--draw")) options.drawsIn = true;
        else if (in.flag("--no-scripts")) options.scripts = false;
        else if (in.flag("--serve")) options.serve = true;
        else if (in.flag("--show")) options.show = true;
        else if (asked.command == "draw" && asked.drawing.connection.take(in)) continue;
        else if (auto form = asked.command == "draw" ? in.value("--form") : std::nullopt) asked.drawing.form = formNamed(*form);
        else if (asked.command.empty()) asked.command = in.word();
        else asked.words.push_back(in.word());
    }
    if (asked.command.empty()) throw tools::UsageFault{"no command given"};
    if (options.serve && options.show) throw tools::UsageFault{"--show and --serve are two ways to look: give one"};
    if (asked.command == "embed") {
        if (asked.words.size() != 2) throw tools::UsageFault{"embed takes the kind of embed and a file"};
        embedNamed(asked.words[0]);
    } else if (asked.command == "stored") {
        if (asked.words.size() != 1) throw tools::UsageFault{"stored takes one figure file"};
    } else if (asked.command == "draw") {
        if (asked.words.size() < 2) throw tools::UsageFault{"draw needs a Markdown file and the selected words"};
        asked.drawing.connection.checkEngine();
        asked.drawing.file = asked.words[0];
        for (std::size_t i = 1; i < asked.words.size(); ++i) asked.drawing.words += (i > 1 ? " " : "") + asked.words[i];
    } else {
        throw tools::UsageFault{"unknown command " + tools::Arguments::quoted(asked.command)};
    }
    return asked;
}

// What a page told the view's handler, as the view's stand-in received it: "NAME?MESSAGE". A
// message that repeats the page's last one (a height told again on load) is not shown again.
void showHandled(const std::string& target) {
    const std::size_t query = target.find('?');
    const std::optional<std::string> message =
        query == std::string::npos ? std::nullopt : URL::removingPercentEncoding(target.substr(query + 1));
    if (!message) return;
    static std::mutex lock;
    static std::map<std::string, std::string> last;
    std::lock_guard guard(lock);
    const std::string page = target.substr(0, query);
    if (std::exchange(last[page], *message) == *message) return;
    std::cout << tools::shown(page) << ": " << tools::shown(*message) << std::endl;
}

// Serves the pages on 127.0.0.1 and, with --show, opens them in the figure view, until it is
// closed (status 0, or 1 when it failed), SIGTERM (status 0) or SIGINT (interrupted).
int serve(const std::vector<Page>& pages, const Options& options) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start, so they inherit it
    test::PageServer server;
    server.folder("/", options.out);
    writeOut(pages, options, server.base(), options.show);
    std::vector<std::string> urls;
    for (const Page& page : pages) urls.push_back(server.base() + "/" + page.name + ".html");
    std::optional<tools::FigureView> view;
    if (options.show) {
        server.listen("/figure-handler/", showHandled);
        view.emplace(urls, server.base());
        std::cout << "showing " << pages.size() << (pages.size() == 1 ? " page" : " pages")
                  << " in the figure view; close it or interrupt to stop" << std::endl;
    } else {
        std::cerr << "nivlet-figure: a browser of your own is not the figure view: a figure's script can reach other "
                     "hosts from it; --show opens the pages in the view\n";
        for (const std::string& url : urls) std::cout << "open " << url << "\n";
        std::cout << "serving " << tools::shown(options.out.string()) << "; interrupt to stop" << std::endl;
    }
    const timespec tick{0, 100'000'000};
    for (;;) {
        const int received = sigtimedwait(&signals, nullptr, &tick);
        if (received == SIGINT) return tools::interruptedStatus;
        if (received == SIGTERM) return 0;
        if (view && view->closed()) {
            if (!view->failure()) return 0;
            std::cerr << "nivlet-figure: the figure view closed: " << *view->failure() << "\n";
            return 1;
        }
    }
}

int run(const Request& asked) {
    std::vector<Page> pages;
    if (asked.command == "embed") {
        pages.push_back({"embed", EmbedPage::source(embedNamed(asked.words[0]), tools::fileText(asked.words[1]),
                                                    asked.options.large), {}});
    } else if (asked.command == "stored") {
        pages.push_back(storedPage(asked.words[0]));
    } else {
        std::optional<std::vector<Page>> made;
        const int status = tools::modelWork([&] { return (made = drawn(asked.drawing)) ? 0 : 1; });
        if (status != 0) return status;
        pages = std::move(*made);
    }
    if (asked.options.serve || asked.options.show) return serve(pages, asked.options);
    writeOut(pages, asked.options, std::string(FigurePage::assetOrigin), false);
    return 0;
}

}  // namespace
}  // namespace nivlet

int main(int argc, char** argv) {
    const nivlet::tools::Tool tool("nivlet-figure", nivlet::usage);
    return tool.run([&] {
        const nivlet::Request asked = nivlet::request(nivlet::tools::Arguments(argc, argv));
        try {
            return nivlet::run(asked);
        } catch (const std::exception& error) {
            std::cerr << "nivlet-figure: " << nivlet::tools::shown(error.what()) << "\n";
            return 1;
        }
    });
}
