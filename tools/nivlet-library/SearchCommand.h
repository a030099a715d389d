#pragma once

#include "CommandWork.h"

namespace nivlet::tools {

// `search [--read] [--in ID]... [--limit N] WORDS...`: the ranked passages of one widened
// search, each with its query words marked, whether and how the search was widened and the
// words no passage holds.
CommandWork searchCommand(Arguments arguments);

}  // namespace nivlet::tools
