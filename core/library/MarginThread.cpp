#include "library/MarginThread.h"

#include <algorithm>

#include "platform/Characters.h"

namespace nivlet {

namespace {

using Who = MarginThread::Message::Who;

// The sentences' texts as `shape` gives them, the empty ones left out, joined with spaces.
template <class Shape>
std::string sentenceText(const std::vector<MarginThread::Sentence>& sentences, Shape shape) {
    std::vector<std::string> texts;
    for (const MarginThread::Sentence& sentence : sentences) {
        std::string text = shape(sentence.text);
        if (!text.empty()) texts.push_back(std::move(text));
    }
    return joined(texts, " ");
}

std::string withFullStop(const std::string& text) {
    if (text.ends_with('.')) return text;
    return text + ".";
}

// A model message's short reply: its sentences, else its unsaid, else its first figure.
std::string shortReply(const MarginThread::Message& message) {
    std::string sentences = sentenceText(message.sentences, [](const std::string& text) { return text; });
    if (!sentences.empty()) return sentences;
    if (message.unsaid && !message.unsaid->empty()) return *message.unsaid;
    if (message.figures.empty()) return {};
    const MarginThread::Figure& figure = message.figures.front();
    std::vector<std::string> parts;
    for (const std::string* text : {&figure.title, &figure.caption})
        if (!text->empty()) parts.push_back(withFullStop(*text));
    return joined(parts, " ");
}

template <class Item>
ordered_json jsonList(const std::vector<Item>& items) {
    ordered_json out = ordered_json::array();
    for (const Item& item : items) out.push_back(item.toJson());
    return out;
}

template <class Item>
std::vector<Item> listOf(const ordered_json& object, std::string_view key) {
    return Json::list(Json::requiredArray(object, key), [](const ordered_json& element) { return Item::fromJson(element); });
}

}  // namespace

// Citation

bool MarginThread::Citation::isSamePlace(const Citation& other) const {
    return document == other.document && block == other.block && Record::same(sentence, other.sentence) &&
           Record::same(claim, other.claim) && file == other.file;
}

ordered_json MarginThread::Citation::toJson() const {
    ordered_json out = ordered_json::object();
    out["document"] = document.string();
    out["title"] = title;
    out["block"] = block;
    out["quote"] = quote;
    if (sentence) out["sentence"] = *sentence;
    if (claim) out["claim"] = *claim;
    if (file) out["file"] = file->toJson();
    return out;
}

MarginThread::Citation MarginThread::Citation::fromJson(const ordered_json& value) {
    const ordered_json& object = Json::asObject(value, "a citation");
    std::optional<FolderLines> file;
    if (const ordered_json* lines = Json::optional(object, "file")) file = FolderLines::fromJson(*lines);
    return Citation(Json::requiredUUID(object, "document"), Json::requiredString(object, "title"),
                    Json::requiredInt(object, "block"), Json::requiredString(object, "quote"),
                    Json::optionalString(object, "sentence"), Json::optionalString(object, "claim"), std::move(file));
}

// Sentence

ordered_json MarginThread::Sentence::toJson() const {
    ordered_json out = ordered_json::object();
    out["text"] = text;
    out["citations"] = jsonList(citations);
    return out;
}

MarginThread::Sentence MarginThread::Sentence::fromJson(const ordered_json& value) {
    const ordered_json& object = Json::asObject(value, "a sentence");
    return Sentence(Json::requiredString(object, "text"), listOf<Citation>(object, "citations"));
}

// Message

MarginThread::Message MarginThread::Message::you(std::string text) {
    return Message(UUID::random(), Who::you, std::move(text), {}, std::nullopt, {}, false, 0, std::nullopt,
                   std::nullopt);
}

ordered_json MarginThread::Message::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id.string();
    out["who"] = std::string(rawValue(who));
    out["text"] = text;
    out["sentences"] = jsonList(sentences);
    if (unsaid) out["unsaid"] = *unsaid;
    out["figures"] = jsonList(figures);
    out["notFound"] = notFound;
    out["dropped"] = dropped;
    if (read) out["read"] = *read;
    if (edit) out["edit"] = edit->toJson();
    return out;
}

MarginThread::Message MarginThread::Message::fromJson(const ordered_json& value) {
    const ordered_json& object = Json::asObject(value, "a message");
    std::optional<BlockProposal> edit;
    if (const ordered_json* proposal = Json::optional(object, "edit")) edit = BlockProposal::fromJson(*proposal);
    return Message(Json::requiredUUID(object, "id"), Json::requiredEnum<Who>(object, "who"),
                   Json::requiredString(object, "text"), listOf<Sentence>(object, "sentences"),
                   Json::optionalString(object, "unsaid"), listOf<Figure>(object, "figures"),
                   Json::requiredBool(object, "notFound"), Json::requiredInt(object, "dropped"),
                   Json::optionalString(object, "read"), std::move(edit));
}

// Thread

ordered_json MarginThread::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id.string();
    out["documentID"] = documentID.string();
    out["kind"] = std::string(rawValue(kind));
    if (range) out["range"] = range->toJson();
    out["messages"] = jsonList(messages);
    out["createdAt"] = Json::finite(createdAt, "\"createdAt\"");
    if (folds) out["folds"] = folds->string();
    if (shape) out["shape"] = std::string(rawValue(*shape));
    if (guide) out["guide"] = std::string(rawValue(*guide));
    return out;
}

MarginThread MarginThread::fromJson(const ordered_json& value) {
    const ordered_json& object = Json::asObject(value, "a margin thread");
    std::optional<WordRange> range;
    if (const ordered_json* words = Json::optional(object, "range")) range = WordRange::fromJson(*words);
    return MarginThread(Json::requiredUUID(object, "id"), Json::requiredUUID(object, "documentID"),
                        Json::requiredEnum<Kind>(object, "kind"), std::move(range), listOf<Message>(object, "messages"),
                        Json::requiredDouble(object, "createdAt"), Json::optionalUUID(object, "folds"),
                        Json::optionalEnum<SectionPlan::Shape::Kind>(object, "shape"),
                        Json::optionalEnum<Guide>(object, "guide"));
}

std::string MarginThread::encoded() const { return Json::write(toJson()); }

MarginThread MarginThread::decoded(std::string_view body) {
    const auto value = Json::parseOrdered(body);
    if (!value) throw DecodingError("The given data was not valid JSON.");
    return fromJson(*value);
}

// Derived texts

std::string MarginThread::noteText() const {
    if (kind == Kind::change) return {};
    std::vector<std::string> parts;
    auto add = [&parts](std::string text) {
        if (!text.empty()) parts.push_back(std::move(text));
    };
    for (const Message& message : messages) {
        add(message.text);
        std::vector<std::string> sentences;
        for (const Sentence& sentence : message.sentences) sentences.push_back(sentence.text);
        add(joined(sentences, " "));
        if (message.unsaid) add(*message.unsaid);
        for (const Figure& figure : message.figures) {
            add(figure.title);
            add(figure.note);
            add(figure.caption);
        }
    }
    return joined(parts, "\n");
}

std::string MarginThread::passageContext() const {
    std::vector<std::string> quotes;
    if (range) quotes.push_back(range->quote);
    for (const Message& message : messages)
        for (const Sentence& sentence : message.sentences)
            for (const Citation& citation : sentence.citations) quotes.push_back(citation.quote);
    return joined(quotes, " ");
}

std::optional<std::string> MarginThread::noteAsked() const {
    for (const Message& message : messages)
        if (message.who == Who::you && !message.text.empty()) return message.text;
    return std::nullopt;
}

std::optional<std::string> MarginThread::noteReply() const {
    for (const Message& message : messages) {
        if (message.who != Who::claude) continue;
        std::string reply = shortReply(message);
        if (!reply.empty()) return reply;
    }
    return std::nullopt;
}

std::string MarginThread::replyText() const {
    std::vector<std::string> replies;
    for (const Message& message : messages) {
        if (message.who != Who::claude) continue;
        std::vector<std::string> parts;
        std::string sentences = sentenceText(message.sentences, [](const std::string& text) { return trimmedText(text); });
        if (!sentences.empty()) parts.push_back(std::move(sentences));
        if (message.unsaid && !message.unsaid->empty()) parts.push_back(*message.unsaid);
        if (!parts.empty()) replies.push_back(joined(parts, " "));
    }
    return joined(replies, "\n\n");
}

std::int64_t MarginThread::waiting() const {
    if (kind == Kind::note) return 0;
    std::int64_t count = 0;
    for (auto it = messages.rbegin(); it != messages.rend() && it->who == Who::you; ++it) ++count;
    return count;
}

std::int64_t MarginThread::foldedReplies() const {
    const auto first = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.who == Who::claude; });
    if (first == messages.end()) return 0;
    const auto after = static_cast<std::int64_t>(messages.end() - first) - 1;
    return std::max<std::int64_t>(after - waiting(), 0);
}

MarginThread::NextQuestion MarginThread::nextQuestion() const {
    const std::int64_t w = waiting();
    if (w == 0) return {std::nullopt, messages};
    const auto at = messages.begin() + (static_cast<std::int64_t>(messages.size()) - w);
    return {at->text, std::vector<Message>(messages.begin(), at)};
}

// Edits

std::optional<BlockProposal> MarginThread::edit() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->edit) return it->edit;
    return std::nullopt;
}

void MarginThread::setEdit(const BlockProposal& proposal) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->edit) {
            it->edit = proposal;
            return;
        }
    }
}

// Reader notes

std::string MarginThread::readerText() const {
    for (const Message& message : messages)
        if (message.who == Who::you) return message.text;
    return {};
}

MarginThread MarginThread::readerNote(const UUID& documentID, const WordRange& range, std::string text, Date createdAt) {
    return MarginThread(UUID::random(), documentID, Kind::note, range, {Message::you(std::move(text))}, createdAt,
                        std::nullopt, std::nullopt, std::nullopt);
}

void MarginThread::setReaderText(std::string text) { messages = {Message::you(std::move(text))}; }

}  // namespace nivlet
