#include "library/MarginThreadError.h"

namespace nivlet {

MarginThreadError MarginThreadError::documentGone() {
    return MarginThreadError(Case::documentGone, "That document is no longer in the library");
}

MarginThreadError MarginThreadError::proposalGone() {
    return MarginThreadError(Case::proposalGone, "No proposed edit has that id");
}

MarginThreadError MarginThreadError::proposalDecided(const std::string& state) {
    return MarginThreadError(Case::proposalDecided, "That edit was already " + state);
}

MarginThreadError MarginThreadError::proposalStale() {
    return MarginThreadError(Case::proposalStale,
                             "That edit no longer fits the document: its block has changed or is gone");
}

}  // namespace nivlet
