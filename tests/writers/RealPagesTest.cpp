#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "writers/PageWriter.h"
#include "support/CorpusFiles.h"
#include "support/ReadmePages.h"
#include "support/FakeStreamingEngine.h"

namespace nivlet::real_pages_test {
namespace {

using test::FakeStreamingEngine;

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// A line indented at most three spaces that begins with `opening`.
bool opens(const std::string& line, std::string_view opening) {
    const std::size_t indent = line.find_first_not_of(' ');
    return indent != std::string::npos && indent <= 3 && std::string_view(line).substr(indent).starts_with(opening);
}

// The text with its link reference definitions ("[name]: https://…" opening a block, with its
// indented continuation lines) moved to its start. CommonMark resolves a reference over the whole text, so while a page
// streams, a link whose definition comes further down shows as bracketed text (a paragraph of
// one reference image even as a paragraph instead of an image), which no stream can know
// before the definition arrives. Definitions make no block, so the final page is the same.
// A block opens after a blank line, a definition, a heading line, or the line that closes an
// HTML comment (READMEs keep formatters off their definitions with one).
std::string definitionsFirst(const std::string& text) {
    static const std::regex definition(R"( {0,3}\[[^\]]+\]:.*)");
    std::string definitions, rest;
    bool blockStart = true, inDefinition = false, inComment = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t') && !isBlank(line);
        if (inComment) {
            rest += line + "\n";
            inComment = line.find("-->") == std::string::npos;
            blockStart = !inComment;
        } else if ((blockStart || inDefinition) && std::regex_match(line, definition)) {
            definitions += line + "\n";
            inDefinition = true;
        } else if (inDefinition && indented) {
            definitions += line + "\n";
        } else {
            const bool opensBlock = blockStart || inDefinition;
            inDefinition = false;
            rest += line + "\n";
            if (opensBlock && opens(line, "<!--")) {
                inComment = line.find("-->", line.find("<!--") + 4) == std::string::npos;
                blockStart = !inComment;
            } else {
                static const std::regex heading(R"( {0,3}#{1,6}([ \t].*)?)");
                blockStart = isBlank(line) || std::regex_match(line, heading);
            }
        }
        at = end + 1;
    }
    return definitions + "\n" + rest;
}

// Real READMEs (up to 16 KB each) streamed in pieces of 40 bytes, as a model streams a page:
// every block an update shows is the block the final page has at that place, so nothing
// shown ever changes.
// Besides the packages' READMEs, one whose link definitions follow HTML comments.
TEST(RealPagesTest, EveryBlockShownWhileStreamingIsTheFinalPagesBlock) {
    std::vector<std::filesystem::path> files = test::documentationReadmes();
    files.push_back(std::filesystem::path(NIVLET_FIXTURES) / "pages" / "definitions-after-comments.md");
    std::size_t titled = 0, updated = 0;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(std::filesystem::exists(file)) << "scripts/install-deps --tests installs it";
        const std::string text = definitionsFirst(test::readDocumentation(file));
        if (text.size() > 16'000) continue;  // the benchmark streams a long page
        std::vector<FakeStreamingEngine::Step> script;
        for (std::size_t at = 0; at < text.size(); at += 40) script.push_back(FakeStreamingEngine::text(text.substr(at, 40)));
        auto engine = std::make_shared<FakeStreamingEngine>(false);
        engine->plays(std::move(script));
        std::vector<PageWriter::Update> updates;
        const PageStream::Page final =
            PageWriter(FakeStreamingEngine::connection(engine).confirmingSecrets(), "m")
                .write("What is it?", "Docs", {}, {}, nullptr, 0, [&](const PageWriter::Update& update) { updates.push_back(update); });
        if (final.title) ++titled;
        for (const PageWriter::Update& update : updates) {
            ASSERT_LE(update.page.blocks.size(), final.blocks.size());
            if (!update.page.blocks.empty()) {
                EXPECT_EQ(update.page.title, final.title);
            }
            for (std::size_t i = 0; i < update.page.blocks.size(); ++i)
                ASSERT_EQ(update.page.blocks[i], final.blocks[i])
                    << "update " << update.sequence << ", block " << i << ":\n"
                    << update.page.blocks[i].toJson().dump() << "\n" << final.blocks[i].toJson().dump();
            ++updated;
        }
    }
    EXPECT_GT(titled, 0u);
    EXPECT_GT(updated, 0u);
}

}  // namespace
}  // namespace nivlet::real_pages_test
