#pragma once

#include <optional>
#include <string>

#include "model/SourceRef.h"

namespace nivlet::CitedReason {

// The reason nothing of what `reference` cites can be shown: the message of a failed check
// that names no readable file or document (outside the folder, not in the copy, a document
// not in the run, a document cited by line). Nothing otherwise.
inline std::optional<std::string> unshowable(const SourceRef& reference) {
    const auto* failed = reference.check.as<SourceRef::Failed>();
    if (!failed || failed->failure.mayShowLines()) return std::nullopt;
    return failed->failure.message();
}

}  // namespace nivlet::CitedReason
