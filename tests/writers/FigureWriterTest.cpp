#include "writers/FigureWriter.h"

#include <gtest/gtest.h>

#include "support/Caught.h"
#include "support/FakeEngine.h"
#include "support/FakeWriterTools.h"
#include "support/PlanSections.h"
#include "reading/PlanDocuments.h"

namespace nivlet::figure_writer_test {
namespace {

using test::FakeEngine;
using test::FakeWriterTools;
using Line = FigureWriter::Line;

// A plan whose sentences "s1", "s2", … have the given numbers of words, cut into sections at
// the given sentence positions.
ReadingPlan planOf(const std::vector<std::int64_t>& words, const std::vector<std::int64_t>& cuts) {
    ReadingPlan plan(test::documentOf({}));
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string text = "w";
        for (std::int64_t n = 1; n < words[i]; ++n) text += n % 7 ? " w" : "  w";  // runs of spaces count once
        const auto index = static_cast<std::int64_t>(i);
        plan.sentences.push_back({index, "s" + std::to_string(i + 1), 0, text, {index, index + 1}, {}});
    }
    test::cutSections(plan, cuts);
    return plan;
}

// "s41-s161": the ids of a window's first and last sentence.
std::string span(const std::vector<Line>& window) {
    return window.empty() ? "none" : window.front().id + "-" + window.back().id + " " + std::to_string(window.size());
}

TEST(FigureWriterTest, SectionWindow) {
    // Sections: s1-s10 (10 words each), s11-s210 (50 words each), s211-s212 (3000 words each).
    std::vector<std::int64_t> words(10, 10);
    words.insert(words.end(), 200, 50);
    words.insert(words.end(), 2, 3000);
    const ReadingPlan plan = planOf(words, {10, 210, 212});
    const struct {
        const char* name;
        std::vector<std::int64_t> around;
        std::string window;
    } cases[] = {
        // 60 back and 60 on: 6,050 words, the count tested only before each pair.
        {"the 101st of 200 sentences", {110}, "s51-s171 121"},
        {"the section's first sentence grows forward only", {10}, "s11-s130 120"},
        {"the section's last sentence grows back only", {209}, "s91-s210 120"},
        {"never beyond a small section", {4}, "s1-s10 10"},
        {"a span that holds 6,000 words already", {210, 211}, "s211-s212 2"},
        {"a span crossing into the next section grows back only", {200, 210}, "s151-s211 61"},
        {"no indexes", {}, "none"},
        {"an index outside the plan", {212}, "none"},
        {"indexes out of order", {20, 12}, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(span(FigureWriter::context(c.around, plan)), c.window) << c.name;
    // The pairs carry the sentences' own texts.
    EXPECT_EQ(FigureWriter::context({0}, plan).front(), (Line{"s1", plan.sentences[0].text}));

    const ReadingPlan unsectioned = planOf({5, 5}, {1});
    EXPECT_EQ(span(FigureWriter::context({1}, unsectioned)), "none") << "a first index in no section";
}

TEST(FigureWriterTest, Prompt) {
    const std::vector<Line> sentences{{"s2", "Heat rises."}, {"s3", "Cold sinks."}};
    const std::vector<Line> section{{"s1", "Air moves."}, {"s2", "Heat rises."}, {"s3", "Cold sinks."}};
    EXPECT_EQ(FigureWriter::prompt("\n heat rises  ", sentences, section, "Weather", SectionPlan::Shape::Kind::chain),
              "Title: Weather\n"
              "Form asked for: a chain. Show each cause in the selected words leading to the next.\n"
              "Selected words: \"heat rises\"\n"
              "The sentences they are in:\n[s2] Heat rises.\n[s3] Cold sinks.\n"
              "The section around them:\n[s1] Air moves.\n[s2] Heat rises.\n[s3] Cold sinks.");
    EXPECT_EQ(FigureWriter::prompt("heat", sentences, sentences, "Weather", std::nullopt),
              "Title: Weather\nSelected words: \"heat\"\nThe sentences they are in:\n[s2] Heat rises.\n[s3] Cold sinks.");
    EXPECT_EQ(FigureWriter::prompt("a", {}, {}, "T", SectionPlan::Shape::Kind::table),
              "Title: T\nForm asked for: a table. Compare the things in the selected words on the same points, one row "
              "each.\nSelected words: \"a\"\nThe sentences they are in:");
    EXPECT_NE(FigureWriter::prompt("a", {}, {}, "T", SectionPlan::Shape::Kind::steps)
                  .find("\nForm asked for: steps. Show what the selected words tell in its order, one step each.\n"),
              std::string::npos);
}

TEST(FigureWriterTest, SystemPromptAndSchema) {
    const std::string& system = FigureWriter::systemPrompt();
    EXPECT_EQ(std::count(system.begin(), system.end(), '\n'), 9);
    EXPECT_NE(system.find("\nLibraries: you may load scripts, modules, styles and fonts over https from cdn.jsdelivr.net, "
                          "unpkg.com, cdnjs.cloudflare.com, esm.sh, fonts.googleapis.com, fonts.gstatic.com (three.js, "
                          "d3 and the like), at an exact version. Nothing else loads"),
              std::string::npos);
    EXPECT_NE(system.find("\nThe box: 420 wide beside the page, and it may be opened wider, so lay out to 100% width and "
                          "as tall as the idea needs, up to about 1200. Give an <svg>"),
              std::string::npos);
    EXPECT_NE(system.find("\nThe look, unless the idea calls for another: things in var(--gold), var(--teal), "
                          "var(--plum), var(--moss), var(--rose), each with a -soft for fills (var(--gold-soft));"),
              std::string::npos);
    EXPECT_TRUE(system.ends_with("\nsentences: the ids of the sentences it shows."));
    EXPECT_TRUE(system.starts_with("You make an idea visible for someone reading a text."));

    EXPECT_EQ(FigureWriter::schema(), json::parse(R"({"type": "object", "additionalProperties": false,
      "required": ["figures"], "properties": {"figures": {"type": "array", "items": {"type": "object",
      "additionalProperties": false, "required": ["title", "note", "caption", "source", "sentences"],
      "properties": {"title": {"type": "string"}, "note": {"type": "string"}, "caption": {"type": "string"},
      "source": {"type": "string"}, "sentences": {"type": "array", "items": {"type": "string"}}}}}}})"));
}

const std::string drawing = R"(<svg viewBox="0 0 10 10"><rect width="4" height="4"/></svg>)";

json figure(std::string title, std::vector<std::string> sentences, std::string source = drawing) {
    return {{"title", std::move(title)}, {"note", ""}, {"caption", "The point."}, {"source", std::move(source)},
            {"sentences", std::move(sentences)}};
}
std::string reply(const std::vector<json>& figures) { return json{{"figures", figures}}.dump(); }

const std::vector<Line> selection{{"s2", "Heat rises."}, {"s3", "Cold sinks."}};
const std::vector<Line> window{{"s1", "Air moves."}, {"s2", "Heat rises."}, {"s3", "Cold sinks."}, {"s4", "Rain."}};

TEST(FigureWriterTest, FiguresAreTrimmedCheckedAndAtMostThreeKept) {
    auto engine = std::make_shared<FakeEngine>();
    const std::string longTitle = "A title\nthat runs over two lines and on past forty characters";
    engine->replies(reply({figure("  One \n", {"S2", "s9", "s4"}), figure("Two", {"s9"}), figure(longTitle, {"s2"}),
                           figure("Three", {"s3"}, " \n" + drawing + "\n"), figure("Four", {"s2"}),
                           figure("Five", {"s2"}), figure("Blank", {"s2"}, "<p> </p>")}))
        .replies(reply({}));
    const FigureWriter writer(FakeEngine::connection(engine), "opus", nullptr);

    const FigureWriter::Written written = writer.figures("heat", selection, window, "Weather", std::nullopt);
    ASSERT_EQ(written.figures.size(), 3u);
    EXPECT_EQ(written.figures[0], (MarginThread::Figure{"One", "", "The point.", drawing, {"s2", "s4"}}));
    EXPECT_EQ(written.figures[1].sentences, (std::vector<std::string>{"s2", "s3"})) << "unknown ids: the selection's";
    EXPECT_EQ(written.figures[2].title, "Three");
    EXPECT_EQ(written.figures[2].source, drawing);
    EXPECT_EQ(written.dropped, (std::vector<std::string>{"title not one line: A title\nthat runs over two lines and on ",
                                                         "shows nothing: Blank"}));

    const ModelRequest sent = engine->requests().at(0);
    EXPECT_EQ(test::settings(sent), "medium 64000 900s retried");
    EXPECT_EQ(sent.model, "opus");
    EXPECT_EQ(sent.system, FigureWriter::systemPrompt());
    EXPECT_EQ(sent.prompt, FigureWriter::prompt("heat", selection, window, "Weather", std::nullopt));
    EXPECT_EQ(sent.schema, FigureWriter::schema());

    EXPECT_EQ(writer.figures("heat", selection, window, "Weather", std::nullopt), FigureWriter::Written{});
}

TEST(FigureWriterTest, OneRetryForAMalformedOrCutReply) {
    const std::string good = reply({figure("One", {"s2"})});
    const struct {
        const char* name;
        std::function<void(FakeEngine&)> script;
        std::size_t requests;
        std::optional<std::string> error;  // the printed error, or a figure
    } cases[] = {
        {"truncated, then good", [&](FakeEngine& e) { e.fails(ModelError::truncated()).replies(good); }, 2, std::nullopt},
        {"malformed, then good", [&](FakeEngine& e) { e.replies("not json").replies(good); }, 2, std::nullopt},
        {"a reply missing a key is malformed", [&](FakeEngine& e) { e.replies(R"({"figures": [{"title": "x"}]})").replies(good); },
         2, std::nullopt},
        {"truncated twice", [](FakeEngine& e) { e.fails(ModelError::truncated()).fails(ModelError::truncated()); }, 2,
         "truncated"},
        {"truncated, then refused", [](FakeEngine& e) { e.fails(ModelError::truncated()).fails(ModelError::refused()); }, 2,
         "refused"},
        {"refused is not retried", [](FakeEngine& e) { e.fails(ModelError::refused()); }, 1, "refused"},
    };
    for (const auto& c : cases) {
        auto engine = std::make_shared<FakeEngine>();
        c.script(*engine);
        const FigureWriter writer(FakeEngine::connection(engine), "m", nullptr);
        const auto run = [&] { return writer.figures("heat", selection, selection, "T", std::nullopt); };
        if (c.error) {
            EXPECT_EQ(test::caught<ModelError>(run).printed(), *c.error) << c.name;
        } else {
            EXPECT_EQ(run().figures.size(), 1u) << c.name;
        }
        const std::vector<ModelRequest> sent = engine->requests();
        ASSERT_EQ(sent.size(), c.requests) << c.name;
        if (sent.size() == 2) {
            EXPECT_EQ(sent[1], sent[0]) << c.name;
        }
    }
}

TEST(FigureWriterTest, ToolSessionLivesForTheCallOnly) {
    const std::string good = reply({figure("One", {"s2"})});
    const struct {
        const char* name;
        bool folders;
        std::function<void(FakeEngine&)> script;
        std::vector<std::string> log;
        bool throws;
    } cases[] = {
        {"a good reply", false, [&](FakeEngine& e) { e.replies(good); }, {"register", "unregister"}, false},
        {"a retry gets a fresh budget of calls", true,
         [&](FakeEngine& e) { e.fails(ModelError::truncated()).replies(good); }, {"register", "renew", "unregister"}, false},
        {"a failed call", false, [](FakeEngine& e) { e.fails(ModelError::refused()); }, {"register", "unregister"}, true},
        {"a failed retry", false, [](FakeEngine& e) { e.replies("{").fails(ModelError::truncated()); },
         {"register", "renew", "unregister"}, true},
    };
    for (const auto& c : cases) {
        auto engine = std::make_shared<FakeEngine>(true);
        c.script(*engine);
        FigureWriter writer(FakeEngine::connection(engine), "m", nullptr);
        auto tools = std::make_shared<FakeWriterTools>(c.folders);
        writer.tools = tools;
        const auto run = [&] { writer.figures("heat", selection, selection, "T", std::nullopt); };
        if (c.throws) {
            EXPECT_THROW(run(), ModelError) << c.name;
        } else {
            EXPECT_NO_THROW(run()) << c.name;
        }
        EXPECT_EQ(tools->log(), c.log) << c.name;
        for (const ModelRequest& sent : engine->requests()) {
            EXPECT_EQ(sent.tools, tools->endpoint) << c.name;
            EXPECT_EQ(sent.system, FigureWriter::systemPrompt() + FigureWriter::toolParagraphs(c.folders)) << c.name;
        }
    }
    EXPECT_TRUE(FigureWriter::toolParagraphs(false).starts_with(" Tools reach the reader's library: search, read"));
    EXPECT_TRUE(FigureWriter::toolParagraphs(true).ends_with(
        " Folders on the reader's computer are linked to this project: search_files, read_file and list_files read them. "
        "When the idea is about that code or those files, read what you need of them first, and show what is there, "
        "with its real names."));

    // A back-end without tools: nothing registered, no tool paragraphs.
    auto plain = std::make_shared<FakeEngine>(false);
    plain->replies(good);
    FigureWriter writer(FakeEngine::connection(plain), "m", nullptr);
    auto tools = std::make_shared<FakeWriterTools>(true);
    writer.tools = tools;
    writer.figures("heat", selection, selection, "T", std::nullopt);
    EXPECT_TRUE(tools->log().empty());
    EXPECT_EQ(plain->requests().at(0).system, FigureWriter::systemPrompt());
    EXPECT_FALSE(plain->requests().at(0).tools);
}

TEST(FigureWriterTest, CredentialsAreHeldBackUnlessConfirmed) {
    auto engine = std::make_shared<FakeEngine>();
    const FigureWriter writer(FakeEngine::connection(engine), "m", nullptr);
    const std::vector<Line> secret{{"s1", "aws_access_key_id = AKIAIOSFODNN7EXAMPLE"}};
    EXPECT_THROW(writer.figures("key", secret, secret, "T", std::nullopt), SecretHeld);
    EXPECT_TRUE(engine->requests().empty());
    engine->replies(reply({}));
    const FigureWriter confirmed(FakeEngine::connection(engine).confirmingSecrets(), "m", nullptr);
    EXPECT_NO_THROW(confirmed.figures("key", secret, secret, "T", std::nullopt));
}

}  // namespace
}  // namespace nivlet::figure_writer_test
