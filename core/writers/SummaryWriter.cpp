#include "writers/SummaryWriter.h"

#include "writers/ReplySchema.h"

namespace nivlet {

namespace {

// Sections of the plan a summary reads, the reader's usual ones.
const ReadingPlan::Options summaryOptions(600, 150, 900);

}  // namespace

SummaryWriter::Reply SummaryWriter::Reply::fromJson(const json& value) {
    Reply reply;
    reply.gist = value.at("gist").get<std::string>();
    for (const json& takeaway : value.at("takeaways"))
        reply.takeaways.push_back({takeaway.at("text").get<std::string>(), takeaway.at("evidence").get<std::string>()});
    return reply;
}

bool SummaryWriter::shouldWrite(const Document& document) {
    return !document.generated && document.wordCount() > 0;
}

SummaryWriter::GistLength SummaryWriter::gistLength(std::int64_t words) {
    return {words < 8000 ? 2 : 3, words < 1500 ? 220 : words < 8000 ? 260 : 300};
}

SummaryWriter::Prepared SummaryWriter::prepared(const Document& document) {
    ReadingPlan plan(document, summaryOptions, true);
    if (plan.sentences.empty()) throw SalienceError::empty();
    const std::int64_t words = plan.wordCount();
    if (words <= wholeTextWords) {
        std::string prompt = wholeText(plan);
        return {std::move(plan), words, std::move(prompt), std::nullopt};
    }
    Digest made = digest(plan);
    return {std::move(plan), words, std::move(made.prompt), std::move(made.shown)};
}

ModelRequest SummaryWriter::request(const Prepared& prepared) const {
    const GistLength length = gistLength(prepared.words);
    return ModelRequest{model, system(length.sentences, length.characters, prepared.shown.has_value()),
                        prepared.prompt, schema(), "low", 4000, 120, true, std::nullopt};
}

Salience SummaryWriter::summary(const Document& document, std::stop_token stop) const {
    const Prepared made = prepared(document);
    const Reply reply = engine()->complete<Reply>(request(made), stop);
    std::vector<Salience::Takeaway> takeaways;
    for (const Reply::Takeaway& takeaway : reply.takeaways) takeaways.push_back({takeaway.text, takeaway.evidence});
    return Salience(reply.gist, takeaways, made.plan, model, made.shown);
}

std::string SummaryWriter::system(std::int64_t sentences, std::int64_t characters, bool digest) {
    std::string text =
        "You prepare a text for its reader. Write:\n"
        "- gist: open with the question the text answers, the one its reader would bring to it, under " +
        std::to_string(questionCharacters) +
        " characters and ending in a question mark. Then answer it: what the text says, in at most " +
        std::to_string(sentences) + " sentences and under " + std::to_string(characters) +
        " characters after the question. Lead the answer with the main point, then what it rests on or leads to: "
        "the reason, evidence, condition or consequence that lets the point stand on its own. Include anything the "
        "reader has to do. Use fewer sentences when fewer carry it. In the text's own words where you can, with no "
        "label or preamble. For example: \"Why do continents move? Heat from the mantle drives slow currents that "
        "carry the plates.\"\n"
        "- takeaways: the 2 to 4 ideas most worth keeping, in the order the text gives them. Each is one sentence "
        "under 100 characters, in the text's own words where you can, with evidence: the id of the one sentence it "
        "rests on. Prefer conclusions, decisions, causes and changes over background.";
    if (digest)
        text +=
            "\nThe text is too long to send whole, so you get a digest: its headings, the opening of sections spread "
            "from start to end, and its closing. Write for the whole text, not its first part: the gist says what "
            "the whole is about and where it goes. Takeaways rest only on sentences you were given.";
    return text;
}

// Built once per process; the first use may come from several threads at once.
const json& SummaryWriter::schema() {
    static const json schema = [] {
        using namespace ReplySchema;
        const json takeaway = object({{"text", string()}, {"evidence", string()}}, {"text", "evidence"});
        return object({{"gist", string()}, {"takeaways", arrayOf(takeaway)}}, {"gist", "takeaways"});
    }();
    return schema;
}

}  // namespace nivlet
