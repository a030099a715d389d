#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"
#include "platform/Text.h"

namespace nivlet {

// The one word tokenizer of the system. Words are split at white space, except white space
// marked as inline code; a chunk holding Thai, Lao, Myanmar, Khmer, kana or CJK ideographs is
// split further by dictionary, with opening punctuation joined to the word after it. Ranges are
// in UTF-16 units, in text order, never overlapping. `marks` has one entry per UTF-16 unit; a
// shorter list counts the missing entries as unmarked.
std::vector<Text::Range> wordRanges(std::u16string_view text, const std::vector<Marks>& marks);
std::vector<Text::Range> wordRanges(std::string_view text, const std::vector<Marks>& marks);

// The marks of each UTF-16 unit of the block's text, from the run it comes from.
std::vector<Marks> unitMarks(const Block& block);

// Whether the text holds a letter, a digit or a private-use character.
bool hasWordCharacter(std::string_view text);

}  // namespace nivlet
