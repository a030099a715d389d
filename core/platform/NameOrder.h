#pragma once

#include <string_view>

namespace nivlet::Text {

// Names in the order a file browser lists them, in the process's locale: runs of digits
// compare by their value ("Notes 9" before "Notes 10") and letter case decides only between
// names that are otherwise equal. Negative, zero or positive as `a` sorts before, with or
// after `b`. One collator per thread, made again when the process's locale changes.
int compareNames(std::string_view a, std::string_view b);

}  // namespace nivlet::Text
