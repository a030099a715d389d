#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/AgentWire.h"
#include "platform/Json.h"

// Replies to agents fit the agent socket's line whatever the library holds: their size is
// measured as they travel (a reply's JSON is the text of a tool result, so escaped twice), and
// texts too long for the line are cut, each saying how much of it is shown.
namespace nivlet::AgentLibrary {

// The bytes a reply may take once it is the text of a tool result on the agent socket: the line
// limit less room for the JSON-RPC envelope and the request's id.
inline constexpr std::size_t replyRoom = AgentWire::maxLine - 65'536;

// The bytes a reply takes on the socket once it is the text of a tool result.
std::size_t carriedReply(const json& reply);
// The same for a reply already written.
std::size_t carriedWritten(std::string_view written);
// The bytes a text takes on the socket as a string inside a reply, its quotes left out.
std::size_t carriedText(std::string_view text);

// What is said after a text cut to fit: a title, a name, highlighted words, a note.
std::string textCutNote(std::size_t shown, std::size_t whole);

// What is said after a text cut to fit, given the characters shown and the characters it has.
using CutNote = std::function<std::string(std::size_t shown, std::size_t whole)>;

// `text` cut at a character boundary to at most `room` bytes on the socket, the note that
// `note(shown, whole)` makes included. The first `skipped` characters (a block's id line) are
// kept and not counted in the note.
std::string cutToFit(const std::string& text, std::size_t skipped, std::size_t room, const CutNote& note);

// A text's bytes on the socket, whole and at its shortest: cut to nothing but its note.
struct TextSizes {
    std::size_t whole;
    std::size_t shortest;
};
TextSizes textSizes(const json& text);

// Fits a reply that takes `total` bytes on the socket in `room` by cutting `texts` (strings held
// in it) to one length, as long as the others allow, each cut one saying how much of it is
// shown. The caller makes sure the reply fits with every text at its shortest.
void cutTextsToFit(const std::vector<json*>& texts, std::size_t total, std::size_t room);

}  // namespace nivlet::AgentLibrary
