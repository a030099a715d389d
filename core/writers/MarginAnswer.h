#pragma once

#include <optional>
#include <string>

#include "library/MarginThread.h"
#include "margin/PassageAnswer.h"
#include "reading/ReadingPlan.h"

namespace nivlet::MarginAnswer {

// The model's margin message of a checked answer: its sentences with their citations, each
// citation of `document`'s own text tied to the plan sentence holding its quote (none without a
// plan); `read` is the line saying what was read to answer.
MarginThread::Message message(const PassageAnswer& answer, const UUID& document, const ReadingPlan* plan,
                              std::optional<std::string> read);

}  // namespace nivlet::MarginAnswer
