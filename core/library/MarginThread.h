#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "library/PassageRecords.h"
#include "model/BlockProposal.h"
#include "model/DrawnFigure.h"
#include "model/SectionPlan.h"
#include "platform/Date.h"
#include "platform/EnumCoder.h"
#include "platform/Json.h"
#include "platform/Record.h"
#include "platform/UUID.h"
#include "reading/WordRange.h"

namespace nivlet {

enum class MarginShow;
enum class MarginSpeak;
struct ReadingPlan;

// A note or conversation in the margin of a document: a question about some words with the
// model's cited answer, an explanation, a drawn figure, a reading-guide note, an edit being
// written, or the reader's own note. Stored as one JSON body per thread; that body is read
// back everywhere else, so decoding is strict: a thread reads whole or not at all.
struct MarginThread {
    enum class Kind { explain, ask, draw, read, chat, change, note };
    // The kinds of reading-guide note, in rank order.
    enum class Guide { watch, why, means, context };

    // The number of guide notes a page carries.
    static constexpr int guidesAPage = 3;
    static int rank(Guide guide) { return static_cast<int>(guide); }

    // One cited place of an answer sentence.
    struct Citation {
        UUID document;
        std::string title;  // the document's title when it was cited
        std::int64_t block = 0;
        std::string quote;
        std::optional<std::string> sentence;  // the reading-plan sentence holding the quote
        std::optional<std::string> claim;     // the cited claim, when the passage was one
        std::optional<FolderLines> file;      // lines of a linked folder's file

        Citation() = default;
        Citation(UUID document, std::string title, std::int64_t block, std::string quote,
                 std::optional<std::string> sentence, std::optional<std::string> claim,
                 std::optional<FolderLines> file)
            : document(document), title(std::move(title)), block(block), quote(std::move(quote)),
              sentence(std::move(sentence)), claim(std::move(claim)), file(std::move(file)) {}

        // Both point at the same place; the title and quote are not compared.
        bool isSamePlace(const Citation& other) const;

        auto fields() const { return std::tie(document, title, block, quote, sentence, claim, file); }
        bool operator==(const Citation& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Citation fromJson(const ordered_json& value);
    };

    // One sentence of an answer with what it rests on.
    struct Sentence {
        std::string text;
        std::vector<Citation> citations;

        Sentence() = default;
        Sentence(std::string text, std::vector<Citation> citations)
            : text(std::move(text)), citations(std::move(citations)) {}

        auto fields() const { return std::tie(text, citations); }
        bool operator==(const Sentence& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Sentence fromJson(const ordered_json& value);
    };

    // One figure of a margin message.
    using Figure = DrawnFigure;

    struct Message {
        enum class Who { you, claude };

        UUID id;
        Who who = Who::you;
        std::string text;  // as typed; empty for a model answer made of cited sentences
        std::vector<Sentence> sentences;
        std::optional<std::string> unsaid;  // what the answer could not say from the text
        std::vector<Figure> figures;
        bool notFound = false;
        std::int64_t dropped = 0;  // parts of the reply dropped when it was checked
        std::optional<std::string> read;   // the line saying what was read to answer
        std::optional<BlockProposal> edit;

        Message() = default;
        Message(UUID id, Who who, std::string text, std::vector<Sentence> sentences, std::optional<std::string> unsaid,
                std::vector<Figure> figures, bool notFound, std::int64_t dropped, std::optional<std::string> read,
                std::optional<BlockProposal> edit)
            : id(id), who(who), text(std::move(text)), sentences(std::move(sentences)), unsaid(std::move(unsaid)),
              figures(std::move(figures)), notFound(notFound), dropped(dropped), read(std::move(read)),
              edit(std::move(edit)) {}

        // A new message from the reader holding `text` and nothing else.
        static Message you(std::string text);

        auto fields() const { return std::tie(id, who, text, sentences, unsaid, figures, notFound, dropped, read, edit); }
        bool operator==(const Message& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Message fromJson(const ordered_json& value);
    };

    // The question to ask next and the conversation in front of it.
    struct NextQuestion {
        std::optional<std::string> asked;
        std::vector<Message> before;
    };

    UUID id;
    UUID documentID;
    Kind kind = Kind::note;
    std::optional<WordRange> range;  // absent when the thread is not anchored to words
    std::vector<Message> messages;   // oldest first
    Date createdAt = 0;
    std::optional<UUID> folds;       // another thread this one folds
    std::optional<SectionPlan::Shape::Kind> shape;
    std::optional<Guide> guide;

    MarginThread() = default;
    MarginThread(UUID id, UUID documentID, Kind kind, std::optional<WordRange> range, std::vector<Message> messages,
                 Date createdAt, std::optional<UUID> folds, std::optional<SectionPlan::Shape::Kind> shape,
                 std::optional<Guide> guide)
        : id(id), documentID(documentID), kind(kind), range(std::move(range)), messages(std::move(messages)),
          createdAt(createdAt), folds(folds), shape(shape), guide(guide) {}

    // What the passage index stores of the thread: every message's text, answer sentences,
    // unsaid and figure words, one line per part; empty for a `change` thread.
    std::string noteText() const;
    // The anchored quote and every cited quote, joined with spaces.
    std::string passageContext() const;
    bool isNote() const { return !noteText().empty(); }
    // The reader's first non-empty message.
    std::optional<std::string> noteAsked() const;
    // The short reply: the first model message that says something, as sentences, unsaid or figure.
    std::optional<std::string> noteReply() const;
    // The whole of the model's side, one paragraph per message.
    std::string replyText() const;
    // The reader's messages at the end still without an answer; 0 for a note.
    std::int64_t waiting() const;
    // Messages after the first answer that are not waiting.
    std::int64_t foldedReplies() const;
    NextQuestion nextQuestion() const;

    // Reader notes: threads of kind `note` whose one reader message holds the note.
    bool isReaderNote() const { return kind == Kind::note; }
    // The text of the first message from the reader; empty when there is none.
    std::string readerText() const;
    static MarginThread readerNote(const UUID& documentID, const WordRange& range, std::string text, Date createdAt);
    // Replaces every message with one new reader message holding `text`.
    void setReaderText(std::string text);

    // What the margin reads while a thread is worked on ((library/MarginThreadViews.cpp)).

    // "Writing" for a change, "Drawing" for a drawing nobody asked for in words, else "Reading".
    std::string workingLabel() const;
    bool hasReply() const;
    // Not a note, and its last message is the reader's.
    bool isUnanswered() const;
    // A model message holds answer sentences.
    bool hasAnswerWords() const;
    // Removes the reader's messages at the end.
    void dropUnanswered();
    // The stored threads, each replaced by its live copy while its id is in hand, and the live
    // threads in hand that were never stored; oldest first, ties keeping that order.
    static std::vector<MarginThread> merged(const std::vector<MarginThread>& stored,
                                            const std::vector<MarginThread>& live,
                                            const std::unordered_set<UUID>& inHand);

    // A reading-guide note: kind `read` with a guide.
    bool isGuide() const;
    // The notes among the threads that are not guides, in order.
    static std::vector<MarginThread> listed(const std::vector<MarginThread>& threads);
    // The threads the margin shows: nothing when off; only the open one under marks; else every
    // thread but the guides not offered (up to three by rank and place when `speak` is reads),
    // the open one always.
    static std::vector<MarginThread> visible(const std::vector<MarginThread>& threads, MarginShow show,
                                             MarginSpeak speak, const std::optional<UUID>& open);
    // Whether the plan's words at the thread's range still read as its quote.
    bool stands(const ReadingPlan& plan) const;

    // The edit proposal of the last message that carries one.
    std::optional<BlockProposal> edit() const;
    // Replaces that proposal; a thread whose messages carry none is left as it is.
    void setEdit(const BlockProposal& proposal);

    auto fields() const { return std::tie(id, documentID, kind, range, messages, createdAt, folds, shape, guide); }
    bool operator==(const MarginThread& other) const { return Record::same(*this, other); }

    // The stored body. Decoding throws DecodingError for anything but a whole thread.
    ordered_json toJson() const;
    static MarginThread fromJson(const ordered_json& value);
    std::string encoded() const;
    static MarginThread decoded(std::string_view body);
};

template <>
struct EnumNames<MarginThread::Kind> {
    static constexpr std::array<std::string_view, 7> names{"explain", "ask", "draw", "read", "chat", "change", "note"};
};

template <>
struct EnumNames<MarginThread::Guide> {
    static constexpr std::array<std::string_view, 4> names{"watch", "why", "means", "context"};
};

template <>
struct EnumNames<MarginThread::Message::Who> {
    static constexpr std::array<std::string_view, 2> names{"you", "claude"};
};

}  // namespace nivlet
