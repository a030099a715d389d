#pragma once

// A command of nivlet-library once its words are read: the work it does on the library. Each
// command reads its words, and says what is wrong with them, before the library is looked for.

#include <functional>

#include "CommandLine.h"
#include "library/LibraryStore.h"

namespace nivlet::tools {

using CommandWork = std::function<int(LibraryStore&)>;

}  // namespace nivlet::tools
