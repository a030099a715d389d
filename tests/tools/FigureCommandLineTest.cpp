#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/CommandLineRun.h"
#include "system/ScriptFolder.h"

namespace nivlet::figure_command_line_test {
namespace {

namespace fs = std::filesystem;

using test::CommandLineOptions;
using test::runCommandLine;

// What a folder holds, by paths relative to it, sorted.
std::vector<std::string> listed(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path().filename().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct FigureCommandLine : ::testing::Test {
    ScriptFolder home;
    const fs::path out = home.path() / "pages";
    const fs::path withoutMermaid = test::builtProgram("nivlet-figure-without-mermaid");
};

// A build that has no Mermaid (scripts/run installs none) writes every page that does not use
// it, with only the libraries each uses beside it. A page that needs Mermaid is refused in one
// line that says what to install, and nothing is written: no half-made folder, and a folder of
// an earlier run is left as it was.
TEST_F(FigureCommandLine, EachPageTakesOnlyTheLibrariesItUses) {
    const fs::path formula = home.write("formula.tex", "e^{i\\pi} + 1 = 0");
    const fs::path diagram = home.write("diagram.mmd", "graph LR; A-->B");
    const fs::path html = home.write("figure.html", "<p>Tides</p>");

    const auto math = runCommandLine(withoutMermaid, {"--out", out.string(), "embed", "math", formula.string()});
    EXPECT_EQ(math.status, 0) << math.err;
    EXPECT_EQ(math.out, "wrote " + (out / "embed.html").string() + "\n");
    EXPECT_EQ(math.err, "");
    EXPECT_EQ(listed(out), (std::vector<std::string>{"embed.html", "katex"}));
    EXPECT_TRUE(fs::exists(out / "katex" / "katex.min.js"));
    EXPECT_TRUE(fs::exists(out / "katex" / "fonts"));

    const fs::path plain = home.path() / "plain";
    const auto page = runCommandLine(withoutMermaid, {"--out", plain.string(), "embed", "html", html.string()});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(listed(plain), std::vector<std::string>{"embed.html"});

    for (const fs::path& into : {home.path() / "fresh", out}) {
        const auto refused = runCommandLine(withoutMermaid, {"--out", into.string(), "embed", "mermaid", diagram.string()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "nivlet-figure: this page needs Mermaid, which is not installed: run scripts/install-deps --tests (it puts "
                  "npm's pinned mermaid in assets/figures)\n");
    }
    EXPECT_FALSE(fs::exists(home.path() / "fresh"));
    EXPECT_EQ(listed(out), (std::vector<std::string>{"embed.html", "katex"}));
    EXPECT_EQ(listed(home.path()), (std::vector<std::string>{"diagram.mmd", "figure.html", "formula.tex", "pages", "plain"}))
        << "no folder is left half made";
}

// `draw` with a claude that answers with figures: when the check drops every one, or the model
// drew none, the command fails and says so, and writes nothing.
TEST_F(FigureCommandLine, DrawFailsWhenNoFigureIsLeft) {
    const fs::path document = home.write("tides.md", "# Tides\n\nThe moon pulls the sea twice a day.\n");
    const auto claude = [&](const std::string& folder, const std::string& figures) {
        const std::string reply = R"({"type":"result","subtype":"success","is_error":false,"result":"",)"
                                  R"("structured_output":{"figures":)" + figures + R"(},"stop_reason":"end_turn"})";
        return home.script(folder + "/claude", "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n"
                                               "cat >/dev/null\nprintf '%s\\n' '" + reply + "'");
    };
    const std::string figure = R"({"title":"Two\nlines","note":"","caption":"The pull.","source":"<svg viewBox=\"0 0 9 9\">)"
                               R"(<rect width=\"4\" height=\"4\" fill=\"var(--gold)\"/></svg>","sentences":["s1"]})";
    struct Case {
        std::string name;
        std::string figures;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"dropped", "[" + figure + "," + figure + "]",
         "dropped: title not one line: Two\\x0Alines\ndropped: title not one line: Two\\x0Alines\n",
         "nivlet-figure: no figure passed the check\n"},
        {"none", "[]", "", "nivlet-figure: the model drew no figure for these words\n"},
    };
    for (const Case& c : cases) {
        CommandLineOptions options;
        options.environment = {{"HOME", home.path().string()},     {"SHELL", "/bin/sh"},
                               {"PATH", "/usr/bin:/bin"},           {"ANTHROPIC_API_KEY", std::nullopt},
                               {"NPM_CONFIG_PREFIX", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}};
        const auto run = runCommandLine(test::builtProgram("nivlet-figure"),
                                        {"--out", out.string(), "draw", "--engine", "claude", "--cli",
                                         claude(c.name, c.figures).string(), document.string(), "moon"},
                                        options);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

}  // namespace
}  // namespace nivlet::figure_command_line_test
