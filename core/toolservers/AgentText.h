#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Characters.h"
#include "platform/Date.h"
#include "platform/Json.h"

// The forms in which library text reaches an agent.
namespace nivlet::AgentLibrary {

// What an agent is shown in place of text that looks like it holds a credential.
inline constexpr std::string_view withheld = "[withheld: looks like it holds a credential]";

// `text`, or `withheld` when the secret scanner finds credential-like text in it. Every
// text of the library that a reply carries passes through here: block Markdown, titles,
// names, highlighted words and notes alike, since any of them may quote a secret.
std::string shown(std::string_view text);

// The date in UTC to the second, as "2026-12-16T21:54:13Z" (a fraction of a second dropped).
std::string isoDate(Date date);

// Agents' texts are joined as every other text is.
using nivlet::joined;

// A reply object as compact JSON with its keys sorted and "/" left as it is; text that is
// not valid UTF-8 has U+FFFD in place of its bad bytes; "{}" when it cannot be written.
std::string written(const json& reply);

}  // namespace nivlet::AgentLibrary
