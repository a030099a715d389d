#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "library/MarginThread.h"
#include "model/PageSession.h"
#include "platform/Record.h"

namespace nivlet {

// Folding margin answers into the text itself: the answers worth folding, the request the edit
// writer takes for it, and whether a line the reader typed asks for it. Calls no model.
namespace ThreadFold {

// The display line of a fold.
inline constexpr std::string_view line = "Update document";

struct Answer {
    std::optional<std::string> question;  // absent when the answer was not asked for
    std::optional<std::string> quote;     // the words of the text it stands beside
    std::string answer;

    Answer() = default;
    Answer(std::optional<std::string> question, std::optional<std::string> quote, std::string answer)
        : question(std::move(question)), quote(std::move(quote)), answer(std::move(answer)) {}
    explicit Answer(const PageSession::Turn& turn) : Answer(turn.question, turn.quote, turn.answer) {}

    auto fields() const { return std::tie(question, quote, answer); }
    bool operator==(const Answer& other) const { return Record::same(*this, other); }
};

// The model's answers of a thread, in order, each with the reader's question before it.
std::vector<Answer> answers(const MarginThread& thread);
// The reader's request for the edit writer: fold these answers in.
std::string request(const std::vector<Answer>& answers, const std::optional<std::string>& line);
// Whether the typed line asks to fold the margin answers into the document ("add this to the doc").
bool isAsked(std::string_view line);

}  // namespace ThreadFold

}  // namespace nivlet
