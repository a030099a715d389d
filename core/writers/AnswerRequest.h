#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "writers/AnswerWriter.h"

namespace nivlet {

// What the app shows of a question.
struct AnswerPhase {
    struct Blocked {
        std::vector<AnswerWriter::SecretHit> hits;
        bool operator==(const Blocked&) const = default;
    };
    struct Answered {
        PassageAnswer answer;
        bool operator==(const Answered&) const = default;
    };
    struct Failed {
        std::string message;
        std::string detail;
        std::optional<std::string> plainDetail;  // ModelFailure::plainDetail, for the command line
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Writing {
        bool operator==(const Writing&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using Case = std::variant<Blocked, Answered, Failed, Idle, Writing, NotFound>;

    Case value;
    bool operator==(const AnswerPhase&) const = default;
};

// One question as the app hands it over.
struct AnswerRequest {
    std::string question;
    std::vector<PassageHit> passages;  // in the order they are to be numbered
    bool confirmed = false;            // the reader agreed to send credential-like text
    std::string subject;               // what the question is about, for the caller
    std::string model;
    std::shared_ptr<HTTPSession> session = HTTPSession::shared();
    double backoff = 1.0;
    bool inMargin = false;
    std::optional<std::string> context;  // not evidence: the note so far, a gist, the reader's place
    std::size_t passageLimit = AnswerWriter::maxPassages;
    std::shared_ptr<WriterTools> tools;

    // Screens the request unless confirmed, answers it through `connection` and says what to
    // show; nothing when `stop` was requested before the call or by the time it ended. Never throws.
    std::optional<AnswerPhase> run(const ModelConnection& connection, std::stop_token stop = {}) const;
};

}  // namespace nivlet
