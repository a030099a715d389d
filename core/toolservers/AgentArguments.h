#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"
#include "platform/UUID.h"

// How the agent tools read what an agent sends them: string arguments, folder paths, names
// compared loosely, and document ids found anywhere in a text.
namespace nivlet::AgentLibrary {

// The value under `key` of a tool's arguments; null when the arguments are not an object
// or the key is absent.
const json* value(const json& arguments, std::string_view key);

// The string under `key`, trimmed of white space and line breaks; nothing when the key is
// absent, its value is not a string, or nothing is left after trimming.
std::optional<std::string> argument(std::string_view key, const json& arguments);

// A folder path as its names: a string is split at every "/", an array gives its string
// elements (others skipped), anything else or nothing gives no names; every name is then
// trimmed of white space and line breaks and empty names are dropped. So "A / B", "A/B/",
// and [" A ", "B"] are the same path.
std::vector<std::string> path(const json* value);

// The key under which names of projects are compared: folded for case and diacritics with
// no locale, then only its letters, marks and digits kept. "Café Notes", "cafe-notes" and
// "CAFE NOTES" all give "cafenotes".
std::string matchKey(std::string_view name);

// The first UUID written anywhere in `text`, in either case, or nothing.
std::optional<UUID> documentID(std::string_view text);

// "Nivlet document " and the id in upper case: what the reader pastes into an agent to point
// at a document; documentID finds the id in it again.
std::string reference(const UUID& id);

}  // namespace nivlet::AgentLibrary
