#pragma once

#include <string>
#include <string_view>

namespace nivlet::tool {

// Text from names and titles as the terminal may show it: control characters (C0, DEL and
// C1) are written as escapes, so a file name cannot move the cursor or break a line.
std::string shown(std::string_view text);

}  // namespace nivlet::tool
