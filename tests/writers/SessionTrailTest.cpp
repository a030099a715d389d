#include "writers/SessionTrail.h"

#include <gtest/gtest.h>

namespace nivlet::session_trail_test {
namespace {

using Tool = SessionTrail::Tool;
using Kind = SessionTrail::Kind;

// The steps in one line: id, kind (a tool by its past label) and times.
std::string shown(const SessionTrail& trail) {
    std::string out;
    for (const SessionTrail::Step& step : trail.steps) {
        if (!out.empty()) out += " ";
        out += std::to_string(step.id) + ":";
        if (const auto* starting = std::get_if<Kind::Starting>(&step.kind.value))
            out += "starting" + (starting->servers ? "(" + std::to_string(*starting->servers) + ")" : std::string());
        else if (const auto* tool = std::get_if<Tool>(&step.kind.value))
            out += tool->past();
        else
            out += std::holds_alternative<Kind::Thinking>(step.kind.value) ? "thinking" : "writing";
        char times[48];
        std::snprintf(times, sizeof times, "@%g", step.at);
        out += times;
        if (step.end) {
            std::snprintf(times, sizeof times, "-%g", *step.end);
            out += times;
        }
    }
    return out;
}

Tool named(const std::string& name, std::optional<std::string> detail = std::nullopt) {
    return Tool::named(name, detail);
}

TEST(SessionTrailTest, StartedOnceThenThinking) {
    SessionTrail trail(1.0);
    trail.thinking(1.5);  // still starting: nothing to think after
    EXPECT_EQ(shown(trail), "0:starting@1");
    trail.started(3, 2.0);
    EXPECT_EQ(shown(trail), "0:starting(3)@1-2 1:thinking@2");
    trail.started(5, 3.0);
    trail.thinking(3.5);
    EXPECT_EQ(shown(trail), "0:starting(3)@1-2 1:thinking@2");
    EXPECT_EQ(trail.minted, 2);
    EXPECT_EQ(trail.startedAt(), 1.0);
}

// A thought under two seconds goes when the next step begins, and its id is not given again.
TEST(SessionTrailTest, BriefThoughtsAreDropped) {
    const std::string before = "0:starting(3)@1-2 1:thinking@2-9 2:Searched files for \u201Cmill\u201D@9-10 ";
    for (const auto& [toolAt, after] : std::vector<std::pair<double, std::string>>{
             {11.5, "4:Read a document@11.5"},
             {12.0, "3:thinking@10-12 4:Read a document@12"}}) {
        SessionTrail trail(1.0);
        trail.started(3, 2.0);
        trail.tool(named("Grep", "mill"), 9.0);  // a thought of 7 s stays
        trail.thinking(10.0);
        trail.tool(named("read"), toolAt);
        EXPECT_EQ(shown(trail), before + after);
        EXPECT_EQ(trail.minted, 5);
    }
}

TEST(SessionTrailTest, ToolsInARowAreStepsOfTheirOwnAndWritingFreezesTheSteps) {
    SessionTrail trail(0);
    trail.started(std::nullopt, 1);
    trail.tool(named("mcp__library__read_file", "/Users/ana/work/mills/worker/receipts.py"), 4);
    trail.tool(named("mcp__library__read_file", "/Users/ana/work/mills/worker/receipts.py"), 5);
    trail.thinking(5.5);
    trail.writing(8);
    EXPECT_EQ(shown(trail), "0:starting@0-1 1:thinking@1-4 2:worker/receipts.py@4-5 3:worker/receipts.py@5-5.5 "
                            "4:thinking@5.5-8 5:writing@8");
    EXPECT_TRUE(trail.isWriting());

    const SessionTrail written = trail;
    trail.tool(named("search", "mills"), 9);
    trail.thinking(10);
    trail.writing(11);
    trail.started(2, 12);
    EXPECT_EQ(trail, written);
    EXPECT_EQ(trail.current()->id, 5);

    trail.finish(20);
    trail.finish(30);
    EXPECT_EQ(trail.finished, 20.0);
    EXPECT_EQ(trail.steps.back().end, 20.0);
    EXPECT_FALSE(trail.current());
    const SessionTrail finished = trail;
    trail.tool(named("search"), 40);
    EXPECT_EQ(trail, finished);
}

TEST(SessionTrailTest, ABriefLastThoughtStaysWhenTheTrailFinishes) {
    SessionTrail trail(0);
    trail.started(1, 1);
    trail.finish(1.5);
    EXPECT_EQ(shown(trail), "0:starting(1)@0-1 1:thinking@1-1.5");
}

TEST(SessionTrailTest, ToolsFromNamesAndTheirLabels) {
    struct Case {
        std::string name;
        std::optional<std::string> detail;
        std::string live, past;
    };
    const std::vector<Case> cases = {
        {"mcp__library__read_file", "/Users/ana/mills/receipts.py", "Reading receipts.py", "mills/receipts.py"},
        {"Read", "src/worker/jobs/receipts.py", "Reading receipts.py", "worker/jobs/receipts.py"},
        {"Read", "", "Reading a file", "Read a file"},
        {"mcp__library__read", "d3", "Reading a document", "Read a document"},
        {"Grep", "TODO", "Searching files for \u201CTODO\u201D", "Searched files for \u201CTODO\u201D"},
        {"mcp__library__search_files", std::nullopt, "Searching files", "Searched files"},
        {"mcp__library__search", "river ice", "Searching the library for \u201Criver ice\u201D",
         "Searched the library for \u201Criver ice\u201D"},
        {"mcp__github__search", std::nullopt, "Searching the library", "Searched the library"},
        {"WebSearch", "cmark", "Searching the web for \u201Ccmark\u201D", "Searched the web for \u201Ccmark\u201D"},
        {"web_search", std::nullopt, "Searching the web", "Searched the web"},
        {"Glob", "**/*.py", "Looking through the folders", "Looked through the folders"},
        {"LS", std::nullopt, "Looking through the folders", "Looked through the folders"},
        {"mcp__library__list_documents", std::nullopt, "Looking through the library", "Looked through the library"},
        {"Bash", "ls -la", "Running a command", "Ran a command"},
        {"WebFetch", "https://example.org", "Reading a web page", "Read a web page"},
        {"mcp__github__create_issue", "x", "Using github", "Used github"},
        {"TodoWrite", std::nullopt, "Using TodoWrite", "Used TodoWrite"},
        {"read_File", std::nullopt, "Using read_File", "Used read_File"},  // names compare exactly
    };
    for (const Case& c : cases) {
        const Tool tool = Tool::named(c.name, c.detail);
        EXPECT_EQ(tool.live(), c.live) << c.name;
        EXPECT_EQ(tool.past(), c.past) << c.name;
    }
}

TEST(SessionTrailTest, CountsFilesDocumentsAndSearches) {
    SessionTrail trail(0);
    double at = 1;
    for (const auto& [name, detail] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"Read", "/a/b/c.py"},
             {"mcp__library__read_file", "/x/b/c.py"},  // shortened to the same "b/c.py"
             {"Read", "/a/b/c.py"},
             {"Read", std::nullopt},
             {"mcp__library__read", "d1"},
             {"mcp__library__search", "ice"},
             {"Grep", "TODO"},
             {"WebSearch", std::nullopt},
             {"Bash", "make"},
             {"mcp__other__thing", std::nullopt}})
        trail.tool(Tool::named(name, detail), at++);
    EXPECT_EQ(trail.counts(), (SessionTrail::Counts{2, 1, 3}));
    EXPECT_EQ(trail.tools(), 10);
}

}  // namespace
}  // namespace nivlet::session_trail_test
