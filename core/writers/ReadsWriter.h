#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "writers/ModelWriter.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

// Has a model read a section first, as a colleague who knows the subject, and leave short notes
// in the margin where a reader would slow down; checks every note and keeps at most a number
// set by the section's length.
struct ReadsWriter : ModelWriter {
    static constexpr std::int64_t maxNotes = 6;
    // Words of a section per note it may carry.
    static constexpr std::int64_t wordsPerNote = 70;
    // Earlier sections whose key ideas go with the request.
    static constexpr std::size_t earlierSections = 12;

    struct Note {
        std::string sentence;  // the plan's id of the sentence it is on
        std::string quote;     // words of that sentence, as the model wrote them
        std::string text;
        MarginThread::Guide kind = MarginThread::Guide::watch;

        bool operator==(const Note&) const = default;
    };

    struct Written {
        std::vector<Note> notes;
        std::vector<std::string> dropped;  // one reason per dropped note
        bool operator==(const Written&) const = default;
    };

    struct Reply {
        struct Note {
            std::string kind;
            std::string sentence;
            std::string quote;
            std::string text;
        };
        std::vector<Note> notes;
        static Reply fromJson(const json& value);
    };

    using ModelWriter::ModelWriter;

    // The checked notes of one section; no call for a section with nothing to annotate.
    Written notes(const ReadingPlan::Section& section, const ReadingPlan& plan, std::stop_token stop = {}) const;

    // The sentences a note may be on: those of prose, quotes, list items and callouts.
    static std::vector<ReadingPlan::Sentence> sentences(const ReadingPlan::Section& section, const ReadingPlan& plan);
    // round(words / 70), at least 1 and at most `maxNotes`.
    static std::int64_t budget(const ReadingPlan::Section& section);
    ModelRequest request(const ReadingPlan::Section& section, const ReadingPlan& plan,
                         const std::vector<ReadingPlan::Sentence>& annotated) const;
    static Written checked(const Reply& reply, const std::vector<ReadingPlan::Sentence>& annotated,
                           std::int64_t budget);

    static const std::string& systemPrompt();
    static const json& schema();
};

}  // namespace nivlet
