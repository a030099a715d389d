#pragma once

#include <array>
#include <string_view>

#include "platform/EnumCoder.h"

namespace nivlet {

// How much of the margin the reader wants shown: its visible threads, only the open one, none.
enum class MarginShow { margin, marks, off };
// Whether the margin offers reading-guide notes by itself (`reads`) or only the open one (`ask`).
enum class MarginSpeak { ask, reads };

template <>
struct EnumNames<MarginShow> {
    static constexpr std::array<std::string_view, 3> names{"margin", "marks", "off"};
};
template <>
struct EnumNames<MarginSpeak> {
    static constexpr std::array<std::string_view, 2> names{"ask", "reads"};
};

}  // namespace nivlet
