#pragma once

#include "platform/EnumCoder.h"

namespace nivlet {

// The kind of text a section belongs to.
enum class Genre { news, essay, textbook, narrative, technical, aiReply, other };

template <>
struct EnumNames<Genre> {
    static constexpr std::array<std::string_view, 7> names{"news",      "essay",    "textbook", "narrative",
                                                           "technical", "ai_reply", "other"};
};

// Reads a genre string; a string outside the table is `other`, never an error (plans written
// with genres this build does not know still load). A value that is not a string fails.
Genre genreFromJson(const ordered_json& value, std::string_view what = "\"genre\"");

}  // namespace nivlet
