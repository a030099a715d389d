#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "writers/ModelWriter.h"
#include "model/Salience.h"
#include "platform/Error.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

// A document with nothing to summarise.
class SalienceError : public Error {
public:
    enum class Case { empty };

    explicit SalienceError(Case value) : Error("Nothing to summarize"), value_(value) {}
    static SalienceError empty() { return SalienceError(Case::empty); }

    Case value() const noexcept { return value_; }
    bool operator==(const SalienceError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

// Asks a model for a document's gist (the question the text answers, then the answer) and a few
// takeaways tied to the sentences they rest on. A text of up to `wholeTextWords` is sent whole,
// sentence by sentence with ids; a longer one as a digest of its headings, spread section
// openings and closing, and its takeaways may rest only on sentences the digest showed.
struct SummaryWriter : ModelWriter {
    static constexpr std::int64_t wholeTextWords = 30000;
    static constexpr std::int64_t digestHeadings = 120;
    static constexpr std::int64_t digestOpenings = 40;
    // Words of a section opening, and of the closing, beyond their first sentence.
    static constexpr std::int64_t openingWords = 120;
    static constexpr std::int64_t questionCharacters = 80;
    // Characters of a heading listed in a digest.
    static constexpr std::size_t headingCharacters = 100;

    // How long the answer part of the gist may be.
    struct GistLength {
        std::int64_t sentences = 0;
        std::int64_t characters = 0;
        bool operator==(const GistLength&) const = default;
    };

    struct Reply {
        struct Takeaway {
            std::string text;
            std::string evidence;
        };
        std::string gist;
        std::vector<Takeaway> takeaways;
        static Reply fromJson(const json& value);
    };

    struct Digest {
        std::string prompt;
        std::set<std::string> shown;  // ids of the sentences it shows
        bool operator==(const Digest&) const = default;
    };

    // What a summary is asked from: the plan, its word count, the prompt and, for a digest, the
    // sentences it shows.
    struct Prepared {
        ReadingPlan plan;
        std::int64_t words = 0;
        std::string prompt;
        std::optional<std::set<std::string>> shown;
    };

    using ModelWriter::ModelWriter;
    static SummaryWriter withAPIKey(std::string key, std::string model, std::shared_ptr<HTTPSession> session) {
        return SummaryWriter(ModelConnection::apiKey(std::move(key)), std::move(model), std::move(session));
    }

    // Not a generated page, and has words.
    static bool shouldWrite(const Document& document);

    // One model call; the reply's gist and takeaways kept as `Salience` keeps them.
    Salience summary(const Document& document, std::stop_token stop = {}) const;

    // Throws `SalienceError` for a document without sentences.
    static Prepared prepared(const Document& document);
    ModelRequest request(const Prepared& prepared) const;

    static GistLength gistLength(std::int64_t words);
    static std::string system(std::int64_t sentences, std::int64_t characters, bool digest);
    static const json& schema();

    // ---- What the model reads (SummaryPrompt.cpp) ----
    static std::string wholeText(const ReadingPlan& plan);
    static Digest digest(const ReadingPlan& plan);
    // The section's first sentence outside headings, then the next ones while the words stay
    // within `openingWords`.
    static std::vector<ReadingPlan::Sentence> opening(const ReadingPlan::Section& section, const ReadingPlan& plan);
    static std::int64_t words(const ReadingPlan::Sentence& sentence, const ReadingPlan& plan);

    // `count` elements spread evenly from the first to the last; all of them when `count` is at
    // most 0 or at least their number.
    template <class T>
    static std::vector<T> spread(const std::vector<T>& items, std::int64_t count) {
        const auto n = static_cast<std::int64_t>(items.size());
        if (count <= 0 || count >= n) return items;
        if (count == 1) return {items.front()};
        std::vector<T> picked;
        for (std::int64_t i = 0; i < count; ++i) picked.push_back(items[static_cast<std::size_t>(i * (n - 1) / (count - 1))]);
        return picked;
    }
};

}  // namespace nivlet
