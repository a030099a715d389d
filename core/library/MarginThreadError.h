#pragma once

#include <string>

#include "platform/Error.h"

namespace nivlet {

// Why a margin thread or the edit proposal it carries could not be stored or decided;
// `what()` is the sentence the reader sees. Nothing has changed when it is thrown.
class MarginThreadError : public Error {
public:
    enum class Case { documentGone, proposalGone, proposalDecided, proposalStale };

    // The thread's document is no longer in the library, so the thread has nowhere to be kept.
    static MarginThreadError documentGone();
    // No stored thread carries a proposal with that id.
    static MarginThreadError proposalGone();
    // The proposal was accepted or rejected already; `state` is "accepted" or "rejected".
    static MarginThreadError proposalDecided(const std::string& state);
    // The block the proposal names has changed or gone since it was proposed.
    static MarginThreadError proposalStale();

    Case kind() const { return case_; }

private:
    MarginThreadError(Case c, std::string sentence) : Error(std::move(sentence)), case_(c) {}
    Case case_;
};

}  // namespace nivlet
