#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "writers/ModelWriter.h"

namespace nivlet {

// Has a model polish a note a reader wrote beside a sentence: spelling, grammar and unclear
// wording, keeping the reader's meaning, voice, person and length. Storing it is the caller's.
struct NoteRefiner : ModelWriter {
    // The most characters of a note that are sent.
    static constexpr std::size_t maxCharacters = 4000;

    struct Reply {
        std::string note;
        static Reply fromJson(const json& value);
    };

    using ModelWriter::ModelWriter;

    // The polished note; the empty string, without a call, for a blank note; the reader's
    // trimmed note when the reply's is blank. Engine errors pass through unchanged.
    std::string refine(const std::string& note, const std::string& sentence, std::stop_token stop = {}) const;

    ModelRequest request(const std::string& trimmedNote, const std::string& sentence) const;
    static const std::string& systemPrompt();
    static const json& schema();
};

}  // namespace nivlet
