#include "toolservers/LibraryToolSession.h"

#include <gtest/gtest.h>

#include <sstream>

#include "library/MarginThread.h"
#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "library/PassageSearch.h"
#include "reading/ReadingPlan.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::library_tool_session_test {
namespace {

using test::para;
using Outcome = LibraryToolSession::Outcome;

constexpr Date now = 819028800;  // 2026-12-15 12:00 UTC
const Calendar utc{"en_US", "UTC"};
constexpr const char* awsKey = "aws_access_key_id = AKIAIOSFODNN7EXAMPLE";

struct LibraryToolSessionTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};

    Document saved(std::string title, std::vector<Block> blocks) {
        Document document = test::documentOf(std::move(title), std::move(blocks));
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        return document;
    }
    std::unique_ptr<LibraryToolSession> session(LibraryToolSession::Scope scope, bool confirmed = false) {
        return std::make_unique<LibraryToolSession>(store, std::move(scope), confirmed, std::vector<FolderSource>{},
                                                    [] { return now; }, utc);
    }
    static std::string text(LibraryToolSession& session, const std::string& tool, const json& arguments) {
        const Outcome outcome = session.call(tool, arguments);
        EXPECT_FALSE(outcome.isError) << outcome.text;
        return outcome.text;
    }
    static PassageHit hit(std::int64_t id, std::string title, std::string body = "Words.") {
        PassageHit out;
        out.id = id;
        out.title = std::move(title);
        out.text = std::move(body);
        return out;
    }
};

TEST_F(LibraryToolSessionTest, TheLedgerNumbersEachPassageOnceAndWithholdsCredentials) {
    auto tools = session(LibraryToolSession::Scope::library());
    tools->passageLimit = 3;
    tools->seed({hit(1, "One"), hit(1, "One again"), hit(2, "Two")});
    EXPECT_EQ(tools->passages().size(), 2u);

    // A passage already numbered keeps its number; a credential gets no number, and the full
    // ledger gives the limit line to new passages only.
    const Document tides = saved("Tides", {para("b1", "The moon pulls the tides twice a day."), para("b2", awsKey)});
    const std::string first = text(*tools, "search", json{{"query", "moon tides"}});
    EXPECT_EQ(first.substr(0, first.find('\n')), "[p3] Tides");
    tools->seed({hit(9, "Nine")});
    EXPECT_EQ(tools->passages().size(), 3u);
    const std::string around = text(*tools, "read", json{{"passage", "p3"}, {"reach", 9}});
    EXPECT_EQ(around,
              "[p3] Tides\nThe moon pulls the tides twice a day.\n\n"
              "[withheld] Tides: looks like it holds a credential, so it was not shown.");
    const Document more = saved("More tides", {para("b1", "Tides again and again.")});
    EXPECT_EQ(text(*tools, "search", json{{"query", "again"}}), "[limit] No more passages for this answer.");
}

// The reader's "send anyway" covers the text that was held (the seeded passages) and the
// document or documents asked about; whatever else the model reaches keeps its credentials
// withheld, its titles and the reader's notes on it included.
TEST_F(LibraryToolSessionTest, ConsentCoversOnlyTheHeldTextAndTheDocumentsAskedAbout) {
    const Document asked = saved("Mill keys", {para("b1", "The mill door opens with " + std::string(awsKey))});
    const Document other = saved(std::string("Vault ") + awsKey, {para("b1", "The vault opens with " + std::string(awsKey))});
    const Document held = saved("Held", {para("b1", "The held gate opens with " + std::string(awsKey))});
    const ReadingPlan plan(other);
    store.saveMarginThread(MarginThread::readerNote(other.id, *plan.wordRangeOfBlock("b1"), "Rotate it", now));
    const auto shows = [](const std::string& text, const std::string& opening) {
        return text.find(opening + " " + awsKey) != std::string::npos;
    };
    struct Case {
        const char* name;
        LibraryToolSession::Scope scope;
        bool confirmed;
        bool asked;  // whether the asked document's key is shown
    };
    const std::vector<Case> cases = {
        {"not confirmed", LibraryToolSession::Scope::document(asked.id), false, false},
        {"confirmed, one document", LibraryToolSession::Scope::document(asked.id), true, true},
        {"confirmed, the whole library", LibraryToolSession::Scope::library(), true, false},
    };
    for (const Case& c : cases) {
        auto tools = session(c.scope, c.confirmed);
        tools->seed(PassageSearch::passageWindow(store, held.id, 0, 0));
        const std::string found = text(*tools, "search", json{{"query", "opens"}, {"where", "library"}});
        EXPECT_EQ(shows(found, "The mill door opens with"), c.asked) << c.name << "\n" << found;
        EXPECT_EQ(shows(found, "The held gate opens with"), c.confirmed) << c.name << "\n" << found;
        EXPECT_FALSE(shows(found, "The vault opens with")) << c.name << "\n" << found;
        EXPECT_EQ(found.find("Vault " + std::string(awsKey)), std::string::npos) << c.name << "\n" << found;
        EXPECT_NE(found.find("- [withheld] looks like it holds a credential, so it was not shown."), std::string::npos)
            << c.name << ": the note on the vault quotes its key\n" << found;
        EXPECT_EQ(text(*tools, "list_documents", json{{"query", "vault"}}).find(awsKey), std::string::npos) << c.name;
    }
    // A chosen set of documents is what was asked about.
    auto chosen = session(LibraryToolSession::Scope::documents({asked.id}), true);
    EXPECT_TRUE(shows(text(*chosen, "search", json{{"query", "opens"}}), "The mill door opens with"));
}

TEST_F(LibraryToolSessionTest, LabelsAndTitlesAreScannedForCredentialsToo) {
    saved(std::string("Keys ") + awsKey, {para("b1", "Rotating the moon keys each quarter.")});
    auto tools = session(LibraryToolSession::Scope::library());
    EXPECT_EQ(text(*tools, "search", json{{"query", "rotating moon"}}),
              "[p1] [withheld: looks like it holds a credential]\nRotating the moon keys each quarter.");
    EXPECT_EQ(text(*tools, "list_documents", json::object()),
              "[d1] [withheld: looks like it holds a credential] · 6 words · Imported Jan 1, 2001");
}

TEST_F(LibraryToolSessionTest, SearchKeepsToItsScopeAndReadsNotesOnce) {
    const Document read = saved("Harbour log", {para("b1", "Harbour tides rose early."), para("b2", "Harbour tides fell.")});
    const Document other = saved("Other", {para("b1", "Harbour tides and harbour tides and harbour tides.")});
    const ReadingPlan plan(read);
    store.saveMarginThread(MarginThread::readerNote(read.id, *plan.wordRangeOfBlock("b1"), "Check the gauge", now));

    auto inDocument = session(LibraryToolSession::Scope::document(read.id));
    const std::string found = text(*inDocument, "search", json{{"query", "harbour tides"}});
    EXPECT_NE(found.find("[p1] Harbour log\n"), std::string::npos);
    EXPECT_NE(found.find("[p2] Harbour log\n"), std::string::npos);
    EXPECT_EQ(found.find("Other"), std::string::npos);
    EXPECT_NE(found.find("Reader's notes on Harbour log."), std::string::npos);
    EXPECT_NE(found.find("Check the gauge"), std::string::npos);
    EXPECT_EQ(text(*inDocument, "search", json{{"query", "tides fell"}}).find("Reader's notes"), std::string::npos);
    EXPECT_EQ(text(*inDocument, "search", json{{"query", "quasar"}}), "Nothing found for \"quasar\".");
    EXPECT_NE(text(*inDocument, "search", json{{"query", "harbour"}, {"where", "library"}}).find("Other"),
              std::string::npos);

    auto chosen = session(LibraryToolSession::Scope::documents({other.id}));
    const std::string set = text(*chosen, "search", json{{"query", "harbour tides"}});
    EXPECT_EQ(set.substr(0, set.find('\n')), "[p1] Other");
    EXPECT_EQ(set.find("Harbour log"), std::string::npos);

    // Model queries are words, never the index's query syntax.
    for (const std::string query : {"\"harbour", "tid*", "NEAR(harbour tides, 2)", "title:harbour", "\"\" * : ( ) -"})
        EXPECT_FALSE(chosen->call("search", json{{"query", query}}).isError) << query;
    EXPECT_EQ(chosen->call("search", json{{"query", " \n "}}), (Outcome{"Give words to search for.", true}));
}

TEST_F(LibraryToolSessionTest, ReadFindsPassagesAndDocumentsByTheIdsShown) {
    const Document document = saved("Tides", {para("b1", "One."), para("b2", "Two."), para("b3", "Three."),
                                              para("b4", "Four."), para("b5", "Five.")});
    auto tools = session(LibraryToolSession::Scope::library());
    tools->callLimit = 100;
    tools->seed({hit(1, "Cited", "x")});
    struct Case {
        json arguments;
        Outcome outcome;
    };
    const std::vector<Case> refusals = {
        {json{{"passage", "p0"}}, {"No passage p0 has been shown.", true}},
        {json{{"passage", "p2"}}, {"No passage p2 has been shown.", true}},
        {json{{"passage", "q1"}}, {"No passage q1 has been shown.", true}},
        {json{{"passage", "p"}}, {"No passage p has been shown.", true}},
        {json{{"passage", "p99999999999999999999999"}}, {"No passage p99999999999999999999999 has been shown.", true}},
        {json{{"document", "d1"}}, {"No document d1 has been listed.", true}},
        {json{{"passage", 3}, {"block", 2}}, {"Give a passage id, or a document id and a block.", true}},
        {json::object(), {"Give a passage id, or a document id and a block.", true}},
    };
    for (const Case& c : refusals) EXPECT_EQ(tools->call("read", c.arguments), c.outcome) << c.arguments.dump();

    EXPECT_EQ(text(*tools, "list_documents", json::object()), "[d1] Tides · 5 words · Imported Jan 1, 2001");
    const auto blocks = [&](const json& arguments) {
        std::vector<std::string> out;
        std::istringstream lines(text(*tools, "read", arguments));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.front() != '[') out.push_back(line);
        return out;
    };
    EXPECT_EQ(blocks(json{{"document", "d1"}}), (std::vector<std::string>{"One.", "Two."}));
    EXPECT_EQ(blocks(json{{"document", "d1"}, {"block", -4}, {"reach", 0}}), (std::vector<std::string>{"One.", "Two."}));
    EXPECT_EQ(blocks(json{{"document", "d1"}, {"block", 2}, {"reach", 9}}),
              (std::vector<std::string>{"Three.", "Two.", "Four.", "One.", "Five."}));
    EXPECT_EQ(blocks(json{{"passage", "p4"}, {"reach", 1}}), (std::vector<std::string>{"Three.", "Two.", "Four."}));
}

TEST_F(LibraryToolSessionTest, ListDocumentsShowsFortyAndKeepsTheirNumbers) {
    for (int i = 1; i <= 41; ++i) saved("Note " + std::to_string(i), {para("b1", "Words here.")});
    auto tools = session(LibraryToolSession::Scope::library());
    const std::string listed = text(*tools, "list_documents", json::object());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 40);
    EXPECT_TRUE(listed.ends_with("\n1 more: narrow with query.")) << listed;
    // "[d1] Note 12 · 2 words · …": asked for by its title in capitals, it keeps its number.
    const std::string first = listed.substr(0, listed.find('\n'));
    const std::string title = first.substr(5, first.find(" · ") - 5);
    std::string capitals = title;
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(text(*tools, "list_documents", json{{"query", " " + capitals + " "}}).find(first), std::string::npos);
    EXPECT_EQ(text(*tools, "list_documents", json{{"query", "nothing like it"}}), "No documents.");
}

}  // namespace
}  // namespace nivlet::library_tool_session_test
