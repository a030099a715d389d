#pragma once

#include <string>
#include <string_view>

#include <unicode/umachine.h>

namespace nivlet {

// Text folded for case and diacritics with no locale, so "Éclair" and "eclair" meet: decomposed,
// nonspacing marks dropped, case-folded (full folding: "ß" becomes "ss"), composed again. ASCII
// text is only lower-cased.
std::string foldedText(std::string_view text);

// Letters, marks and numbers (general categories L*, M*, N*): what a folded word is made of.
bool isAlphanumeric(UChar32 c);

}  // namespace nivlet
