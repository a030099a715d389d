#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Date.h"
#include "platform/EnumCoder.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// The live question-and-answer session of a page written about the reader's work.
struct PageSession {
    enum class State { writing, written, failed };
    enum class Scope { passage, page, fold };

    struct Turn {
        std::string question;
        Scope scope = Scope::passage;
        std::string answer;
        std::optional<std::string> quote;  // the page's words a passage answer belongs beside
        std::optional<UUID> thread;        // the margin thread that holds the answer
        bool folded = false;               // folded into the page's text
        Date at = 0;

        auto fields() const { return std::tie(question, scope, answer, quote, thread, folded, at); }
        bool operator==(const Turn& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Turn fromJson(const ordered_json& value);
    };

    std::string question;
    std::string project;
    std::vector<std::string> folders;
    State state = State::writing;
    std::optional<std::string> failure;
    std::vector<Turn> turns;
    Date startedAt = 0;

    PageSession() = default;
    PageSession(std::string question, std::string project, std::vector<std::string> folders, State state, Date startedAt)
        : question(std::move(question)), project(std::move(project)), folders(std::move(folders)), state(state),
          startedAt(startedAt) {}

    // Passage turns not yet folded that have a margin thread, in order (copies).
    std::vector<Turn> unfolded() const;

    auto fields() const { return std::tie(question, project, folders, state, failure, turns, startedAt); }
    bool operator==(const PageSession& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static PageSession fromJson(const ordered_json& value);
};

template <>
struct EnumNames<PageSession::State> {
    static constexpr std::array<std::string_view, 3> names{"writing", "written", "failed"};
};

template <>
struct EnumNames<PageSession::Scope> {
    static constexpr std::array<std::string_view, 3> names{"passage", "page", "fold"};
};

}  // namespace nivlet
